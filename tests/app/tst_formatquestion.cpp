// The question whether to format a stick whose AUX library cannot be read, in the application
// object after its pre-GUI step: a simulated stick is plugged, the pop-up bar of the main screen
// is tapped as the touch screen does, and the simulated command runner's log shows what ran.
#include "DispatchApp.h"
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "platform/DevicePath.h"
#include "platform/SimulatedSticks.h"
#include "storage/UsbManager.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using managers::PopUpManager;
using managers::QtApplicationManager;
using managers::UsbManager;
using platform::SimulatedSticks;

namespace {
const QString kFormatCall = QStringLiteral("/bin/bash /mnt/mntuser/config/formatUSB/formatUSB.sh /dev/sd");
} // namespace

class TestFormatQuestion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void answer_data();
    void answer();

private:
    QQuickItem *bar(const char *name) const { return qmlscreens::findItem(m_bar, QString::fromLatin1(name)); }
    bool shows(managers::ModuleListCode module, int code) const
    {
        return m_popUps->showMessage() && m_popUps->shownModule() == module && m_popUps->shownErrorCode() == code;
    }
    // The format calls in run/commands.log.
    int formatCalls() const
    {
        QFile f(platform::devicePath(QStringLiteral("/run/commands.log")));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).filter(kFormatCall).count();
    }
    void clearPopUps()
    {
        while (m_popUps->showMessage())
            m_popUps->closePopUpMessage();
    }

    QStringList m_reports;
    DispatchApp *m_fixture = nullptr;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_bar = nullptr;
    PopUpManager *m_popUps = nullptr;
};

void TestFormatQuestion::initTestCase()
{
    m_fixture = new DispatchApp(&m_reports);
    QVERIFY(m_fixture->ready());
    m_popUps = PopUpManager::getInstance();
    QString error;
    m_window = qmlscreens::createLoaderWindow(m_fixture->app()->engine(), &error);
    QVERIFY2(m_window, qPrintable(error));
    QObject *loader = qmlscreens::loaderOf(m_window);
    loader->setProperty("width", 711); // the bar's place on the main screen
    loader->setProperty("height", 89);
    loader->setProperty("source", QStringLiteral("qrc:/qml_src/Components/PopUpBar.qml"));
    m_bar = qvariant_cast<QQuickItem *>(loader->property("item"));
    QVERIFY(m_bar);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // A library that cannot be read: a folder where the file should be.
    QVERIFY(QDir().mkpath(platform::devicePath(QStringLiteral("/sticks/S/AuxLibrary.json"))));
}

void TestFormatQuestion::cleanupTestCase()
{
    delete m_window;
    delete m_fixture;
}

void TestFormatQuestion::cleanup()
{
    SimulatedSticks::instance().pull(QStringLiteral("S"));
    SimulatedSticks::instance().pull(QStringLiteral("T"));
    QTRY_VERIFY_WITH_TIMEOUT(!UsbManager::getInstance()->usbConnected(), 30000);
    clearPopUps();
}

void TestFormatQuestion::answer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("formats");
    QTest::newRow("confirmed") << "confirm" << 1;
    QTest::newRow("cancelled") << "cancel" << 0;
    QTest::newRow("stick pulled first") << "pull" << 0;
}

// Plugging the stick shows the message about the library; a plain tap on it closes it and
// formats nothing. Then the question: only its confirm key runs the format script.
void TestFormatQuestion::answer()
{
    QFETCH(QString, answer);
    QFETCH(int, formats);
    clearPopUps();
    const int before = formatCalls();
    QCOMPARE(SimulatedSticks::instance().plug(QStringLiteral("S")), QString());
    QTRY_VERIFY_WITH_TIMEOUT(shows(managers::ModuleAux, 1), 30000);
    QCOMPARE(bar("popUpText")->property("text").toString(), QObject::tr("Die AUX-Bibliothek ist beschädigt"));
    QVERIFY(!bar("popUpCancel")->isVisible());
    QVERIFY(qmlscreens::tap(bar("popUpArea")));

    QTRY_VERIFY_WITH_TIMEOUT(shows(managers::ModuleAux, UsbManager::FormatRequestCode), 30000);
    QCOMPARE(formatCalls(), before);
    QCOMPARE(bar("popUpText")->property("text").toString(),
             QObject::tr("USB-Stick formatieren? Alle Daten darauf werden gelöscht."));
    QVERIFY(bar("popUpConfirm")->isVisible());
    QVERIFY(bar("popUpCancel")->isVisible());
    // A tap beside the keys answers nothing.
    qmlscreens::tapAt(m_window, QPoint(200, 45));
    QVERIFY(shows(managers::ModuleAux, UsbManager::FormatRequestCode));
    QVERIFY(qmlscreens::grab(m_bar, QStringLiteral("format-question")));

    if (answer == QLatin1String("confirm")) {
        QVERIFY(qmlscreens::tap(bar("popUpConfirm")));
    } else if (answer == QLatin1String("cancel")) {
        QVERIFY(qmlscreens::tap(bar("popUpCancel")));
        QVERIFY(!shows(managers::ModuleAux, UsbManager::FormatRequestCode));
    } else {
        // Taken back with its stick: another stick in its place is never erased by it.
        QCOMPARE(SimulatedSticks::instance().pull(QStringLiteral("S")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!UsbManager::getInstance()->usbConnected(), 30000);
        QVERIFY(!shows(managers::ModuleAux, UsbManager::FormatRequestCode));
        for (const PopUpMessageEntry &waiting : m_popUps->queue())
            QVERIFY(!waiting.question);
        QVERIFY(QDir().mkpath(platform::devicePath(QStringLiteral("/sticks/T"))));
        QCOMPARE(SimulatedSticks::instance().plug(QStringLiteral("T")), QString());
    }
    QTRY_VERIFY_WITH_TIMEOUT(UsbManager::getInstance()->usbConnected(), 30000);
    QCOMPARE(formatCalls(), before + formats);
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestFormatQuestion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formatquestion.moc"
