#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "platform/SystemCommandRunner.h"
#include "storage/InternalStorageFileManger.h"
#include "templates/HandleSaveTemplate.h"

#include <QDir>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using managers::HandleSaveTemplate;
using managers::QtApplicationManager;

// The channel views stand for themselves by an empty page: only the change of screen matters.
class ViewsStandIn : public QQmlAbstractUrlInterceptor
{
public:
    explicit ViewsStandIn(const QString &folder)
        : m_file(folder + "/Views.qml")
    {
        QFile f(m_file);
        if (f.open(QIODevice::WriteOnly))
            f.write("import QtQuick 2.15\nItem {}\n");
    }
    QUrl intercept(const QUrl &url, DataType) override
    {
        if (url.toString().endsWith(QLatin1String("SwipeViewChannelsView.qml")))
            return QUrl::fromLocalFile(m_file);
        return url;
    }

private:
    QString m_file;
};

// The save-template screen in a real QML engine against the real handler, driven by touches,
// typed text and the instrument's keys. Grabs go to build/screens/.
class TestSaveTemplateScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editsAndSaveWithF4();
    void leavingDropsAnUnconfirmedName();
    void typingReplacesTheProposal();
    void confirmWithTheKeyboardOpen_data();
    void confirmWithTheKeyboardOpen();

private:
    void show();
    QString shown() const;
    QQuickItem *item(const QString &name) const;
    void type(const QString &row, const QString &text);
    void key(KeypadsManager::KeyCode code);
    void grab(const QString &name);

    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    KeypadsManager *m_keys = nullptr;
    HandleSaveTemplate *m_saver = nullptr;
    QQuickWindow *m_window = nullptr;
    QObject *m_loader = nullptr;
    // The main screen's on-screen keyboard, over the screen as there.
    QQuickItem *m_keyboard = nullptr;
    QTemporaryDir m_standIns;
    ViewsStandIn *m_views = nullptr;
};


static const QString kTemplates = QStringLiteral("/mnt/mntuser/data/Templates");

void TestSaveTemplateScreen::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    QDir().mkpath(m_root->path(kTemplates));
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    QCOMPARE(m_app->createEngine(), 0);
    m_views = new ViewsStandIn(m_standIns.path());
    m_app->engine()->setUrlInterceptor(m_views);
    m_keys = new KeypadsManager(m_app); // publishes "keyPads"
    m_saver = HandleSaveTemplate::getInstance();
    HandleSaveTemplate::Sources sources;
    sources.ready = [] { return true; };
    sources.usbConnected = [] { return false; };
    m_saver->setSources(sources);
    m_app->setContextProperty("handleSaveTemplate", m_saver);

    QString error;
    m_window = qmlscreens::createLoaderWindow(m_app->engine(), &error);
    QVERIFY2(m_window, qPrintable(error));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_loader = qmlscreens::loaderOf(m_window);
    QVERIFY(m_loader);
    QQmlComponent keyboard(m_app->engine());
    keyboard.setData("import QtQuick 2.15\nimport \"qrc:/qml_src/Components\"\nOnScreenKeyboard {}\n", QUrl());
    m_keyboard = qobject_cast<QQuickItem *>(keyboard.create());
    QVERIFY2(m_keyboard, qPrintable(keyboard.errorString()));
    m_keyboard->setParentItem(m_window->contentItem());
    QDir().mkpath(QStringLiteral(QOVII_BINARY_DIR "/screens"));
}

void TestSaveTemplateScreen::cleanupTestCase()
{
    delete m_window;
    // The engine outlives the test and does not own its interceptor.
    m_app->engine()->setUrlInterceptor(nullptr);
    delete m_views;
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

void TestSaveTemplateScreen::show()
{
    // A screen that is not the save screen stands for the channel views here.
    m_loader->setProperty("source", QUrl());
    m_saver->setTemplateNameRecomandation();
    m_loader->setProperty("source", QUrl("qrc:/qml_src/Template/SaveTemplate.qml"));
    QTRY_COMPARE(m_loader->property("status").toInt(), 1); // Loader.Ready
}

QString TestSaveTemplateScreen::shown() const
{
    return qmlscreens::shownScreen(m_loader);
}

QQuickItem *TestSaveTemplateScreen::item(const QString &name) const
{
    return qmlscreens::screenItem(m_loader, name);
}

// Touches the row's field, replaces its text by typing and confirms with Enter.
void TestSaveTemplateScreen::type(const QString &row, const QString &text)
{
    QQuickItem *field = qmlscreens::findItem(item(row), "entryField");
    QVERIFY2(field, qPrintable(row));
    QVERIFY(qmlscreens::tap(field));
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    QTest::keyClick(m_window, Qt::Key_Return);
}

void TestSaveTemplateScreen::key(KeypadsManager::KeyCode code)
{
    char message = char(code); // key message 44 as the co-processor sends it
    m_keys->handleKeyMessage(&message);
}

void TestSaveTemplateScreen::grab(const QString &name)
{
    QSignalSpy frame(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    frame.wait(3000);
    m_window->screen()->grabWindow(m_window->winId(), 0, 0, 800, 480).toImage().save(
        QStringLiteral(QOVII_BINARY_DIR "/screens/") + name + ".png");
}

void TestSaveTemplateScreen::editsAndSaveWithF4()
{
    show();
    const QString proposal = m_saver->recomandationTemplateName();
    QVERIFY(QRegularExpression("^TMP_\\d{6}_\\d{6}$").match(proposal).hasMatch());
    QCOMPARE(item("nameRow")->property("value").toString(), proposal);
    grab("save_template");

    type("nameRow", "Probe 1");
    QCOMPARE(m_saver->saveTemplateName(), QStringLiteral("Probe 1"));
    QCOMPARE(m_saver->recomandationTemplateName(), QStringLiteral("Probe 1"));
    // Letters that cannot be in a file name are not taken by the field.
    type("nameRow", "a/b:c");
    QCOMPARE(m_saver->recomandationTemplateName(), QStringLiteral("abc"));
    // The field stops at 20 characters.
    type("nameRow", QString(25, QLatin1Char('x')));
    QCOMPARE(m_saver->recomandationTemplateName(), QString(20, QLatin1Char('x')));
    type("nameRow", "Probe 1");
    type("commentRow", "Pumpe links");
    QCOMPARE(m_saver->getTemplateComment(), QStringLiteral("Pumpe links"));
    grab("save_template_edited");

    // One more template listed, beside those of earlier tests.
    auto *storage = managers::InternalStorageFileManger::getInstance();
    const int listed = storage->getNumberOfTemplates();
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(shown(), QStringLiteral("SwipeViewChannelsView.qml"));
    QFile file(m_root->path(kTemplates + "/Probe 1.dwct"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(QByteArray("{\0\"\0a\0", 6)));
    QCOMPARE(m_saver->getTemplateComment(), QString());
    QCOMPARE(storage->getNumberOfTemplates(), listed + 1);
}

void TestSaveTemplateScreen::leavingDropsAnUnconfirmedName()
{
    const QStringList before = QDir(m_root->path(kTemplates)).entryList(QDir::Files);
    for (auto code : {KeypadsManager::KeyF1, KeypadsManager::KeyF2}) {
        show();
        m_saver->setSaveTemplateName(QStringLiteral("halb"));
        key(code);
        QTRY_COMPARE(shown(), QStringLiteral("SwipeViewChannelsView.qml"));
        QCOMPARE(m_saver->saveTemplateName(), m_saver->recomandationTemplateName());
    }
    QCOMPARE(QDir(m_root->path(kTemplates)).entryList(QDir::Files), before);
}

// A tap on the name selects the proposal, as the measurement's save screen does: what is typed
// replaces it, and the field counts towards its limit.
void TestSaveTemplateScreen::typingReplacesTheProposal()
{
    show();
    QQuickItem *field = qmlscreens::findItem(item("nameRow"), "entryField");
    QQuickItem *counter = qmlscreens::findItem(item("nameRow"), "entryCounter");
    QVERIFY(field && counter);
    QVERIFY(counter->isVisible());
    QCOMPARE(counter->property("text").toString(), QStringLiteral("17/20"));
    QVERIFY(qmlscreens::tap(field));
    QTRY_VERIFY(m_keyboard->property("active").toBool());
    QCOMPARE(field->property("selectedText").toString(), m_saver->recomandationTemplateName());
    for (const QChar c : QStringLiteral("Pruefstand_A"))
        QTest::keyClick(m_window, c.toLatin1());
    QCOMPARE(counter->property("text").toString(), QStringLiteral("12/20"));
    grab("save_template_name_typed");
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(m_saver->recomandationTemplateName(), QStringLiteral("Pruefstand_A"));
    QCOMPARE(m_saver->saveTemplateName(), QStringLiteral("Pruefstand_A"));
    // The next tap selects again; the limit shows as it is reached.
    QVERIFY(qmlscreens::tap(field));
    QTRY_VERIFY(field->hasActiveFocus());
    for (const QChar c : QStringLiteral("Pruefstand_Abschnitt_B"))
        QTest::keyClick(m_window, c.toLatin1());
    QCOMPARE(field->property("text").toString(), QStringLiteral("Pruefstand_Abschnitt"));
    QCOMPARE(counter->property("text").toString(), QStringLiteral("20/20"));
    QTest::keyClick(m_window, Qt::Key_Return);
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("SwipeViewChannelsView.qml"));
    QTRY_VERIFY(!m_keyboard->property("active").toBool());
}

void TestSaveTemplateScreen::confirmWithTheKeyboardOpen_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("name, F4") << "nameRow" << true;
    QTest::newRow("name, confirm key") << "nameRow" << false;
    QTest::newRow("comment, F4") << "commentRow" << true;
}

// Confirming while the on-screen keyboard is up takes the text being typed and saves; a name
// that cannot be taken keeps the editor open and says why above the keyboard.
void TestSaveTemplateScreen::confirmWithTheKeyboardOpen()
{
    QFETCH(QString, row);
    QFETCH(bool, byKey);
    static int round = 0;
    const QString name = QStringLiteral("Offen %1").arg(++round);
    show();
    auto confirm = [this, byKey] {
        if (byKey)
            key(KeypadsManager::KeyF4);
        else
            QVERIFY(qmlscreens::tap(item("confirmKey")));
    };
    // Touches the row's field and clears it; the keyboard rises.
    auto edit = [this](const QString &rowName) {
        QQuickItem *field = qmlscreens::findItem(item(rowName), "entryField");
        QVERIFY(field && qmlscreens::tap(field));
        QTRY_VERIFY(field->hasActiveFocus());
        QTRY_VERIFY(m_keyboard->property("active").toBool());
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
    };
    const QStringList before = QDir(m_root->path(kTemplates)).entryList(QDir::Files);

    // ".." names no file: confirming (and Enter) keeps the editor, the reason stands above the
    // keyboard.
    edit("nameRow");
    QQuickItem *field = qmlscreens::findItem(item("nameRow"), "entryField");
    for (char c : {'.', '.'})
        QTest::keyClick(m_window, c);
    QQuickItem *reason = item("nameRefusalBar");
    QVERIFY(reason);
    QTRY_VERIFY(reason->isVisible());
    QCOMPARE(qmlscreens::findItem(reason, "nameRefusalText")->property("text").toString(),
             QStringLiteral("Der Name darf nicht nur aus Punkten und Leerzeichen bestehen."));
    const QRectF bar = reason->mapRectToScene(QRectF(0, 0, reason->width(), reason->height()));
    QTRY_COMPARE(m_keyboard->y() + m_keyboard->height(), 480.0);
    QVERIFY2(bar.bottom() <= m_keyboard->y() && m_keyboard->height() > 100,
             qPrintable(QStringLiteral("reason to %1, keyboard from %2").arg(bar.bottom()).arg(m_keyboard->y())));
    grab("save_template_name_refused");
    confirm();
    QCOMPARE(shown(), QStringLiteral("SaveTemplate.qml"));
    QVERIFY(m_keyboard->property("active").toBool());
    QVERIFY(field->hasActiveFocus());
    QVERIFY(reason->isVisible());
    // Enter leaves the text in the field for a correction; a touch brings the keyboard back.
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(shown(), QStringLiteral("SaveTemplate.qml"));
    QVERIFY(field->hasActiveFocus());
    QCOMPARE(field->property("text").toString(), QStringLiteral(".."));
    QVERIFY(reason->isVisible());
    QCOMPARE(m_saver->recomandationTemplateName().left(4), QStringLiteral("TMP_"));
    QVERIFY(qmlscreens::tap(field));
    QTRY_VERIFY(m_keyboard->property("active").toBool());

    // Typed over, the name is taken by the confirmation itself.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : name)
        QTest::keyClick(m_window, c.toLatin1());
    QTRY_VERIFY(!reason->isVisible());
    if (row == QLatin1String("commentRow")) {
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_saver->recomandationTemplateName(), name);
        edit(row);
        for (const QChar c : QStringLiteral("Pumpe"))
            QTest::keyClick(m_window, c.toLatin1());
    }
    QVERIFY(m_keyboard->property("active").toBool());
    confirm();
    QTRY_COMPARE(shown(), QStringLiteral("SwipeViewChannelsView.qml"));
    QFile file(m_root->path(kTemplates + "/" + name + ".dwct"));
    QVERIFY2(file.open(QIODevice::ReadOnly),
             qPrintable(QDir(m_root->path(kTemplates)).entryList(QDir::Files).join(' ') + " before: " + before.join(' ')));
    const QByteArray json = file.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const ushort *>(json.constData()), json.size() / 2);
    QCOMPARE(text.contains(QLatin1String("\"comment\":\"Pumpe\"")), row == QLatin1String("commentRow"));
    QTRY_VERIFY(!m_keyboard->property("active").toBool());
}

int main(int argc, char **argv)
{
    // The on-screen keyboard rises for the fields as on the instrument.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    TestApp app(argc, argv);
    TestSaveTemplateScreen test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_savetemplatescreen.moc"
