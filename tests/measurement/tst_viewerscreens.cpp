// The viewer's screens in a real QML engine offscreen, driven by keys and touches: the preview
// with its rows by method, the keys that wait while a measurement loads, the curve view with
// its channel strip, chart, cursor and information pane. Grabs go to build/screens/.
#include "QmlScreenSupport.h"
#include "StoredFamily.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "Util/Common/DisplayNumbers.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementLoadPreview.h"
#include "platform/DesktopWheelPinch.h"
#include "platform/SystemCommandRunner.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QXYSeries>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using managers::QtApplicationManager;
using namespace storedfamily;

namespace {
// Stands in for a stored-measurement list: confirming asks the viewer to load its measurement.
class FakeFiles : public QObject
{
    Q_OBJECT
public:
    QString folder;
    QString name;
    int confirmed = 0;
    Q_INVOKABLE bool confirmOpenMeasurement()
    {
        ++confirmed;
        emit onLoadMeasurement(folder + QLatin1Char('/'), name);
        return true;
    }
signals:
    void onLoadMeasurement(QString absolutePath, QString name);
};

// Notes every place the curve view's cursor icon takes while shown, from the moment its
// screen is loaded: any of them is what a frame may draw.
class IconWatch : public QObject
{
    Q_OBJECT
public:
    explicit IconWatch(std::function<QQuickItem *()> find)
        : m_find(std::move(find))
    {
    }
    QList<double> shownAt;
public slots:
    void loaded()
    {
        QQuickItem *icon = m_find();
        if (!icon)
            return;
        note(icon);
        connect(icon, &QQuickItem::xChanged, this, [this, icon] { note(icon); });
        connect(icon, &QQuickItem::visibleChanged, this, [this, icon] { note(icon); });
    }

private:
    void note(QQuickItem *icon)
    {
        if (icon->isVisible())
            shownAt << icon->mapToScene(QPointF()).x();
    }
    std::function<QQuickItem *()> m_find;
};

const char *const kColours[] = {"#2f5597", "#ffc003", "#00b050", "#d0cece", "#0c4b83", "#7030a0", "#b4c7e7"};

// Contrast ratio of two colours by their relative luminance (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

class TestViewerScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void previewRows_data();
    void previewRows();
    void keysWaitWhileLoading();
    void damagedMeasurementStaysOnPreview();
    void previewOfARecordingThatLeft_data();
    void previewOfARecordingThatLeft();
    void curveView();
    void curveViewInEnglish();
    void stripTextsReadOnTheirElement_data();
    void stripTextsReadOnTheirElement();
    void shortRecordingTimeLabels_data();
    void shortRecordingTimeLabels();
    void pinchZoomsAndDoubleTapResets_data();
    void pinchZoomsAndDoubleTapResets();
    void emptyChannelLeavesTheCursorToTheTime();
    void cursorIconStaysOnItsLine_data();
    void cursorIconStaysOnItsLine();
    void hourLongTimeLabels_data();
    void hourLongTimeLabels();

private:
    void show(const QString &screen);
    QString shown() const;
    QQuickItem *item(const QString &name) const;
    void tap(QQuickItem *target);
    void key(KeypadsManager::KeyCode code);
    // As a language change does: the mark of the models and of the screens' language list.
    void setDecimalMark(QChar mark);
    // A family of count channels lasting 10 s at 100 Hz (channel k: k + a ramp).
    // Channel k's range is 0 to 10 + k, or 0 to range where one is given.
    void writeRecording(const QString &name, int method, bool trigger, int count, int64_t durationUs = 10000000,
                        double range = 0);
    // A start/stop recording of that many channels written and opened into the curve view, its
    // chart laid out with the cursor in the middle.
    void openCurveView(const QString &name, int count, int64_t durationUs, double range = 0);
    // Notches of the mouse wheel at a point of the window, through the desktop's pinch.
    void turnWheel(const QPoint &at, int notches);
    // The time axis's labels as the curve view shows them; "" when they are whole, readable,
    // apart, inside the chart area and on whole steps where the axis shows their times.
    QString timeLabelProblems(QStringList *texts = nullptr) const;
    // A grab once the chart drew its series for what the items show: it draws them into an
    // image of its own a frame later.
    void grabChart(QQuickItem *chart, const QString &name);

    TestDeviceRoot *m_root = nullptr;
    QtApplicationManager *m_app = nullptr;
    KeypadsManager *m_keys = nullptr;
    MeasurementLoadDataList *m_viewer = nullptr;
    MeasurementLoadPreview *m_preview = nullptr;
    FakeFiles *m_files = nullptr;
    QQuickWindow *m_window = nullptr;
    QObject *m_loader = nullptr;
    QString m_folder;
    // Where the time axis starts while the whole recording is shown: its labels count from there.
    qint64 m_timeOrigin = 0;
};

void TestViewerScreens::initTestCase()
{
    m_root = new TestDeviceRoot;
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    QCOMPARE(m_app->createEngine(), 0);
    m_keys = new KeypadsManager(m_app); // publishes "keyPads"
    m_viewer = new MeasurementLoadDataList(m_app);
    m_preview = new MeasurementLoadPreview(m_app);
    m_files = new FakeFiles;
    m_folder = m_root->path(QStringLiteral("/mnt/mntuser/data/Measurements"));
    m_files->folder = m_folder;
    connect(m_files, &FakeFiles::onLoadMeasurement, m_viewer, &MeasurementLoadDataList::loadMeasurementDataFromFile);
    m_app->setContextProperty("measurementLoadDataList", m_viewer);
    m_app->setContextProperty("measurementLoadPreview", m_preview);
    m_app->setContextProperty("measurementFileManager", m_files);
    m_app->setContextProperty("usbMeasurementFileManager", m_files);

    QString error;
    m_window = qmlscreens::createLoaderWindow(m_app->engine(), &error);
    QVERIFY2(m_window, qPrintable(error));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_loader = qmlscreens::loaderOf(m_window);
    QVERIFY(m_loader);
    // A drawer like the main screen's top drawer: its pop-up layer lies over every screen, as
    // in the program.
    QQmlComponent drawer(m_app->engine());
    drawer.setData("import QtQuick.Controls 2.15\nDrawer { edge: Qt.TopEdge; width: 800; height: 480; dim: false }\n",
                   QUrl());
    QObject *topDrawer = drawer.create();
    QVERIFY2(topDrawer, qPrintable(drawer.errorString()));
    topDrawer->setParent(m_window);
    QVERIFY(topDrawer->setProperty("parent", QVariant::fromValue(m_window->contentItem())));
}

void TestViewerScreens::cleanupTestCase()
{
    m_loader->setProperty("source", QUrl());
    delete m_window;
    delete m_files;
    platform::SystemCommandRunner::instance().setBackendOverride(0);
    delete m_root;
}

// Every test starts without a screen, a confirmation or a load of an earlier one, in German.
void TestViewerScreens::init()
{
    m_loader->setProperty("source", QUrl());
    m_viewer->setMeasurementIsLoading(false);
    m_files->confirmed = 0;
    m_files->name.clear();
    setDecimalMark(QLatin1Char(','));
}

void TestViewerScreens::show(const QString &screen)
{
    m_loader->setProperty("source", QUrl("qrc:/qml_src/Menu/FileManager/Measurement/" + screen));
    QTRY_COMPARE(m_loader->property("status").toInt(), 1); // Loader.Ready
}

void TestViewerScreens::setDecimalMark(QChar mark)
{
    util::setDecimalMark(mark);
    QObject *languages = m_app->engine()->rootContext()->contextProperty("languageUpdateList").value<QObject *>();
    QVERIFY(languages);
    QVERIFY(languages->setProperty("decimalMark", QString(mark)));
    QVERIFY(languages->setProperty("numberLocale", QVariant::fromValue(util::displayLocale())));
}

QString TestViewerScreens::shown() const
{
    return qmlscreens::shownScreen(m_loader);
}

QQuickItem *TestViewerScreens::item(const QString &name) const
{
    return qmlscreens::screenItem(m_loader, name);
}

void TestViewerScreens::tap(QQuickItem *target)
{
    QVERIFY(target);
    qmlscreens::tap(target);
}

void TestViewerScreens::key(KeypadsManager::KeyCode code)
{
    char message = char(code); // key message 44 as the co-processor sends it
    m_keys->handleKeyMessage(&message);
}

namespace {
// The chart is laid out and drawn once its cursor stands in the middle of the plot (5 s of
// 10 s); a grab before that shows an empty plot.
bool cursorCentred(QQuickItem *chart, MeasurementLoadDataList *viewer)
{
    const QRectF plot = chart->property("plotArea").toRectF();
    return plot.width() > 0 && std::abs(viewer->cursorImageCoordinates().x() - (plot.x() + plot.width() / 2)) < 2;
}
} // namespace

namespace {
QtCharts::QDateTimeAxis *timeAxisOf(QQuickItem *chart)
{
    QtCharts::QAbstractSeries *first = nullptr;
    QMetaObject::invokeMethod(chart, "series", Q_RETURN_ARG(QtCharts::QAbstractSeries *, first), Q_ARG(int, 0));
    QtCharts::QDateTimeAxis *axis = nullptr;
    if (first) {
        for (QtCharts::QAbstractAxis *attached : first->attachedAxes())
            axis = axis ? axis : qobject_cast<QtCharts::QDateTimeAxis *>(attached);
    }
    return axis;
}

// The steps a clock is read in.
bool wholeStep(qint64 ms)
{
    static const QList<qint64> steps{1,     2,     5,     10,     20,     50,     100,    200,     500,     1000,
                                     2000,  5000,  10000, 15000,  20000,  30000,  60000,  120000,  300000,  600000,
                                     900000, 1200000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000};
    return steps.contains(ms);
}
} // namespace

void TestViewerScreens::writeRecording(const QString &name, int method, bool trigger, int count, int64_t durationUs,
                                       double range)
{
    QList<QByteArray> blocks{version()};
    auto head = headerMap(method, method == 2 ? dataLoggerParameters(trigger) : nullptr);
    head->entries["duration"] = i(durationUs);
    if (method == 1) {
        auto parameters = std::make_shared<wrapper::Map>();
        parameters->entries["storageInterval"] = i(10000);
        head->entries["parameters"] = parameters;
    }
    blocks << header(head);
    QList<QByteArray> preview = blocks;
    for (int k = 0; k < count; ++k) {
        auto map = channelMap(QStringLiteral("INA-%1").arg(k + 1), 1, 0, range > 0 ? range : 10 + k);
        map->entries["color"] = t(QString::fromLatin1(kColours[k % 7]));
        map->entries["description"] = t(QStringLiteral("Pressure line %1").arg(k + 1));
        blocks << channel(k, map);
        preview << channel(k, map);
    }
    for (int k = 0; k < count; ++k) {
        std::vector<float> values;
        // 1000 points over the recording.
        const int64_t period = std::max<int64_t>(durationUs / 1000, 1);
        for (int n = 0; n < 1000; ++n)
            values.push_back(float(k + 4 * std::sin(n / 80.0) + 4));
        blocks << samples(k, 0, period, 9, floats(values));
    }
    QVERIFY(writeFamily(m_folder, name, blocks, preview));
}

void TestViewerScreens::previewRows_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("trigger");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("grab");
    const QStringList common{"methodRow", "startRow", "stopRow", "totalTimeRow", "storageRateRow"};
    QTest::newRow("start/stop") << 1 << false << common + QStringList{"channelsRow"} << "viewer_preview_startstop";
    QTest::newRow("data logger") << 2 << false
                                 << common + QStringList{"ringMemoryRow", "autoRepeatRow", "preTriggerRow", "channelsRow"}
                                 << "viewer_preview_datalogger";
    QTest::newRow("data logger with trigger")
        << 2 << true
        << common + QStringList{"ringMemoryRow", "autoRepeatRow", "preTriggerRow", "triggerChannelRow", "triggerLevelRow", "channelsRow"}
        << "viewer_preview_datalogger_trigger";
}

void TestViewerScreens::previewRows()
{
    QFETCH(int, method);
    QFETCH(bool, trigger);
    QFETCH(QStringList, rows);
    QFETCH(QString, grab);
    const QString name = QStringLiteral("P%1%2").arg(method).arg(trigger);
    writeRecording(name, method, trigger, 3);
    QVERIFY(m_preview->openMeasurementPreview(m_folder, name));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    const QStringList all{"methodRow", "startRow", "stopRow", "totalTimeRow", "storageRateRow", "ringMemoryRow",
                          "autoRepeatRow", "preTriggerRow", "triggerChannelRow", "triggerLevelRow", "channelsRow"};
    // The shown rows follow each other; "Kanäle" comes directly after the last of them.
    double y = 0;
    for (const QString &row : all) {
        QQuickItem *r = item(row);
        QVERIFY2(r, qPrintable(row));
        QCOMPARE(r->isVisible(), rows.contains(row));
        if (r->isVisible()) {
            QTRY_COMPARE(r->y(), y);
            y += 97;
        }
    }
    QCOMPARE(item("previewRows")->property("contentHeight").toDouble(), y + 200);
    QCOMPARE(item("methodRow")->property("value").toString(), method == 1 ? QStringLiteral("Start/Stopp") : QStringLiteral("Datenlogger"));
    QCOMPARE(item("channelsRow")->property("value").toString(), QStringLiteral("3"));
    QCOMPARE(item("totalTimeRow")->property("value").toString(), QStringLiteral("00:00:00:10"));
    if (method == 2)
        QCOMPARE(item("ringMemoryRow")->property("value").toString(), QStringLiteral("Ein"));
    if (trigger) {
        // The level with the decimal mark of the language.
        QCOMPARE(item("triggerLevelRow")->property("value").toString(), QStringLiteral("2,5 bar"));
        setDecimalMark(QLatin1Char('.'));
        QCOMPARE(item("triggerLevelRow")->property("value").toString(), QStringLiteral("2.5 bar"));
        setDecimalMark(QLatin1Char(','));
    }
    QCOMPARE(item("titleText")->property("text").toString(), name);
    QVERIFY(qmlscreens::grab(item("measurementPreviewPage"), grab));
}

void TestViewerScreens::keysWaitWhileLoading()
{
    writeRecording("K", 1, false, 2);
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "K"));
    show("MenuFileManagerUSBLoadMeasurementPreview.qml");
    m_viewer->setMeasurementIsLoading(true);
    QVERIFY(!item("confirmKey")->isEnabled());
    QVERIFY(!item("backKey")->isEnabled());
    QVERIFY(!item("channelViewsKey")->isEnabled());
    key(KeypadsManager::KeyF2);
    key(KeypadsManager::KeyF4);
    key(KeypadsManager::KeyF1);
    QCoreApplication::processEvents();
    QCOMPARE(shown(), QStringLiteral("MenuFileManagerUSBLoadMeasurementPreview.qml"));
    QCOMPARE(m_files->confirmed, 0);
    m_viewer->setMeasurementIsLoading(false);
    QVERIFY(item("backKey")->isEnabled());
    // F2 leads back to the stick's measurements.
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerUSBMeasurements.qml"));
}

void TestViewerScreens::damagedMeasurementStaysOnPreview()
{
    writeRecording("D", 1, false, 2);
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "D"));
    // As long as it was, no block of ours in it.
    QFile data(m_folder + "/D.dwco");
    QVERIFY(data.open(QIODevice::ReadWrite));
    QVERIFY(data.write(QByteArray(int(data.size()), 'x')) == data.size());
    data.close();
    show("MenuFileManagerLoadMeasurementPreview.qml");
    QSignalSpy damaged(m_viewer, &MeasurementLoadDataList::measurementCorupted);
    QSignalSpy loading(m_viewer, &MeasurementLoadDataList::measurementIsLoadingSignal);
    m_files->name = "D";
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(damaged.count(), 1);
    QCOMPARE(loading.count(), 2);
    QCOMPARE(loading.at(0).at(0).toBool(), true);
    QCOMPARE(loading.at(1).at(0).toBool(), false);
    QCOMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementPreview.qml"));
    QVERIFY(item("confirmKey")->isEnabled());
}

void TestViewerScreens::previewOfARecordingThatLeft_data()
{
    QTest::addColumn<bool>("listed");
    // A move to the stick takes the entry out of the list with its files.
    QTest::newRow("moved, its entry gone") << false;
    // A peer deleted the files; the list has not caught up yet.
    QTest::newRow("deleted, its entry still listed") << true;
}

// A preview whose recording left meanwhile: F4 leads back to the list with a message instead of
// opening, no key stays locked, and the next recording's preview opens it with F4.
void TestViewerScreens::previewOfARecordingThatLeft()
{
    QFETCH(bool, listed);
    writeRecording("Gone", 1, false, 2);
    writeRecording("Next", 1, false, 2);
    managers::MeasurementFileManager files(0); // internal storage, as the program's list
    QCOMPARE(files.folder(), m_folder);
    files.populateMeasurements();
    connect(&files, &managers::MeasurementFileManager::onLoadMeasurement, m_viewer,
            &MeasurementLoadDataList::loadMeasurementDataFromFile);
    connect(&files, &managers::MeasurementFileManager::onLoadPreviewMeasurement, m_preview,
            &MeasurementLoadPreview::handleOpenMeasurementPreview);
    m_app->setContextProperty("measurementFileManager", &files);
    auto restore = qScopeGuard([this] { m_app->setContextProperty("measurementFileManager", m_files); });
    QSignalSpy popUps(m_viewer, &MeasurementLoadDataList::signalPopUpMessage);

    files.setSelectedMeasurementOpenIndex(files.indexOfMeasurement("Gone"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("Gone"));
    for (const QString &file : QDir(m_folder).entryList({"Gone.*"}, QDir::Files))
        QVERIFY(QFile::remove(m_folder + "/" + file));
    if (!listed)
        QVERIFY(files.removeMeasurementAtIndex(files.indexOfMeasurement("Gone")));

    key(KeypadsManager::KeyF4);
    const QString list = QStringLiteral("MenuFileManagerInternalMemoryMeasurements.qml");
    QTRY_COMPARE(shown(), list);
    QVERIFY(!m_viewer->measurementIsLoading());
    QCOMPARE(popUps.count(), 1);
    QCOMPARE(popUps.at(0).at(0).toString(), QStringLiteral("Messung nicht mehr vorhanden. Verschoben oder gelöscht"));
    if (!listed)
        QVERIFY(qmlscreens::grab(qvariant_cast<QQuickItem *>(m_loader->property("item")), "viewer_preview_recording_left"));

    // The next preview's keys work: F4 opens its recording.
    files.setSelectedMeasurementOpenIndex(files.indexOfMeasurement("Next"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("Next"));
    QVERIFY(item("confirmKey")->isEnabled());
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    QVERIFY(!m_viewer->measurementIsLoading());
    QTRY_COMPARE(item("stripList")->property("count").toInt(), 2);
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

void TestViewerScreens::curveView()
{
    writeRecording("C", 1, false, 7);
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "C"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    m_files->name = "C";
    tap(item("confirmKey"));
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    QVERIFY(!m_viewer->measurementIsLoading());
    auto *strip = item("stripList");
    QTRY_COMPARE(strip->property("count").toInt(), 7);
    // The cursor starts in the middle of the plot (5 s of 10 s).
    QTRY_VERIFY(m_viewer->cursorImageCoordinates().x() > 0);
    auto *chart = item("chartViewQOV2");
    const QRectF plot = chart->property("plotArea").toRectF();
    QVERIFY(std::abs(m_viewer->cursorImageCoordinates().x() - (plot.x() + plot.width() / 2)) < 2);

    // Strip: the selected element in its colour, values with two places and their unit, black
    // names on light colours.
    QTRY_VERIFY(item("stripElement1"));
    auto *first = item("stripButton0");
    QCOMPARE(first->property("color").value<QColor>(), QColor("#2f5597"));
    QCOMPARE(item("stripButton1")->property("color").value<QColor>(), QColor("white"));
    auto *value = qmlscreens::findItem(first, "stripValue");
    const QString atCursor = QString::number(m_viewer->valueAtCursor(0), 'f', 2);
    QVERIFY(atCursor.contains(QLatin1Char('.')));
    QCOMPARE(value->property("text").toString(), QString(atCursor).replace(QLatin1Char('.'), QLatin1Char(',')));
    QVERIFY(chart->property("localizeNumbers").toBool());
    QCOMPARE(chart->property("locale").toLocale().decimalPoint(), QChar(','));
    QTRY_VERIFY(cursorCentred(chart, m_viewer));
    QVERIFY(qmlscreens::grab(chart, "language_viewer_de"));
    // Another language's mark reaches the shown values at once.
    setDecimalMark(QLatin1Char('.'));
    QTRY_COMPARE(value->property("text").toString(), atCursor);
    setDecimalMark(QLatin1Char(','));
    QTRY_COMPARE(value->property("text").toString(), QString(atCursor).replace(QLatin1Char('.'), QLatin1Char(',')));
    QCOMPARE(qmlscreens::findItem(first, "stripUnit")->property("text").toString(), QStringLiteral("bar"));
    QCOMPARE(qmlscreens::findItem(item("stripButton1"), "stripName")->property("color").value<QColor>(), QColor("black"));
    QCOMPARE(qmlscreens::findItem(first, "stripName")->property("color").value<QColor>(), QColor("white"));
    QCOMPARE(item("selectedUnit")->property("text").toString(), QStringLiteral("bar"));
    QVERIFY(qmlscreens::grab(chart, "viewer_curve_view"));

    // A tap on an element selects its curve.
    tap(item("stripButton2"));
    QTRY_COMPARE(m_viewer->channelSelectedCurve(), 2);
    QCOMPARE(item("stripButton2")->property("color").value<QColor>(), QColor("#00b050"));

    // A drag on the plot from the cursor icon moves the cursor: the strip's values follow.
    const QString before = value->property("text").toString();
    const QPoint from = chart->mapToScene(QPointF(m_viewer->cursorImageCoordinates().x(), plot.center().y())).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx = 10; dx <= 150; dx += 10)
        QTest::mouseMove(m_window, from - QPoint(dx, 0));
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, from - QPoint(150, 0));
    QTRY_VERIFY(value->property("text").toString() != before);
    QVERIFY(std::abs(m_viewer->cursorMarker().x() - (from.x() - chart->mapToScene(QPointF()).x() - 150)) < 2);

    // A flick that ends at 400 px: the chart starts at channel 2, the strip snaps to 354.
    strip->setProperty("contentX", 400);
    QMetaObject::invokeMethod(strip, "movementEnded");
    QCOMPARE(m_viewer->chartViewOffsetStart(), 2);
    QTRY_COMPARE(strip->property("contentX").toDouble(), 354.0);

    // F4 shows the information, F2 returns to the chart, F2 again leaves for the storage
    // menu, and the chart's going empties the viewer.
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("informationPane")->isVisible());
    QVERIFY(!item("chartArea")->isVisible());
    QCOMPARE(item("informationRows")->property("contentHeight").toDouble(), 782.0);
    QVERIFY(qmlscreens::grab(chart, "viewer_curve_information"));
    key(KeypadsManager::KeyF2);
    QTRY_VERIFY(item("chartArea")->isVisible());
    QCOMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    const double leftAt = item("cursorIcon")->mapToScene(QPointF()).x();
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
    QTRY_VERIFY(m_viewer->channelRecords().isEmpty());

    // Nor does its cursor stay for the next recording: from the moment its curve view is up,
    // the icon shows nowhere near the place this one's was left, and ends in the middle.
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "C"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    IconWatch watch([this] { return item("cursorIcon"); });
    QVERIFY(connect(m_loader, SIGNAL(loaded()), &watch, SLOT(loaded())));
    tap(item("confirmKey"));
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    chart = item("chartViewQOV2");
    QTRY_VERIFY(cursorCentred(chart, m_viewer));
    const double centre = chart->mapToScene(QPointF(m_viewer->cursorImageCoordinates().x(), 0)).x() - 45;
    QVERIFY2(std::abs(leftAt - centre) > 50, qPrintable(QStringLiteral("left at %1, the middle at %2").arg(leftAt).arg(centre)));
    QVERIFY(!watch.shownAt.isEmpty());
    for (const double x : qAsConst(watch.shownAt))
        QVERIFY2(std::abs(x - leftAt) > 2, qPrintable(QStringLiteral("the next recording's icon shown at %1, where the last one's was left").arg(x)));
    QCOMPARE(watch.shownAt.last(), centre);
}

// Opened with English chosen: values and value axis with a point.
void TestViewerScreens::curveViewInEnglish()
{
    writeRecording("E", 1, false, 2);
    setDecimalMark(QLatin1Char('.'));
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "E"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    m_files->name = "E";
    tap(item("confirmKey"));
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    QTRY_COMPARE(item("stripList")->property("count").toInt(), 2);
    QTRY_VERIFY(!m_viewer->measurementIsLoading());
    QTRY_VERIFY(m_viewer->cursorImageCoordinates().x() > 0);
    auto *value = qmlscreens::findItem(item("stripButton0"), "stripValue");
    QTRY_COMPARE(value->property("text").toString(), QString::number(m_viewer->valueAtCursor(0), 'f', 2));
    // The chart formats its axis numbers itself: with the language's locale.
    auto *chart = item("chartViewQOV2");
    QVERIFY(chart->property("localizeNumbers").toBool());
    QCOMPARE(chart->property("locale").toLocale().decimalPoint(), QChar('.'));
    QCOMPARE(chart->property("locale").toLocale().toString(1234.5, 'f', 1), QStringLiteral("1234.5"));
    QTRY_VERIFY(cursorCentred(chart, m_viewer));
    QVERIFY(qmlscreens::grab(chart, "language_viewer_en"));
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
    QTRY_VERIFY(m_viewer->channelRecords().isEmpty());
    setDecimalMark(QLatin1Char(','));
}

void TestViewerScreens::stripTextsReadOnTheirElement_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("grab");
    QTest::newRow("dark blue") << 0 << "";
    QTest::newRow("yellow") << 1 << "";
    QTest::newRow("green") << 2 << "";
    QTest::newRow("light grey") << 3 << "viewer_strip_selected_light_grey";
    QTest::newRow("light blue") << 6 << "viewer_strip_selected_light_blue";
}

// The selected element has the channel's colour behind its description, value and unit, the
// others white: on every one of them these texts keep a contrast of at least 4.5:1.
void TestViewerScreens::stripTextsReadOnTheirElement()
{
    QFETCH(int, selected);
    QFETCH(QString, grab);
    writeRecording("S", 1, false, 7);
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "S"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    m_files->name = "S";
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    auto *strip = item("stripList");
    QTRY_COMPARE(strip->property("count").toInt(), 7);
    QTRY_VERIFY(m_viewer->cursorImageCoordinates().x() > 0);
    strip->setProperty("contentX", selected > 3 ? 3 * 177 : 0);
    QMetaObject::invokeMethod(strip, "movementEnded");
    QTRY_VERIFY(item(QStringLiteral("stripButton%1").arg(selected)));
    tap(item(QStringLiteral("stripButton%1").arg(selected)));
    QTRY_COMPARE(m_viewer->channelSelectedCurve(), selected);
    for (int row = 0; row < 7; ++row) {
        QQuickItem *button = item(QStringLiteral("stripButton%1").arg(row));
        if (!button)
            continue; // outside the strip's view
        const QColor background = button->property("color").value<QColor>();
        QCOMPARE(background, row == selected ? QColor(kColours[row]) : QColor("white"));
        for (const char *text : {"stripDescription", "stripValue", "stripUnit"}) {
            QQuickItem *shownText = qmlscreens::findItem(button, text);
            QVERIFY(shownText);
            const double ratio = contrast(shownText->property("color").value<QColor>(), background);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 of element %2 on %3: %4:1")
                                                  .arg(text).arg(row).arg(background.name()).arg(ratio, 0, 'f', 2)));
        }
    }
    if (!grab.isEmpty()) {
        QTRY_VERIFY(cursorCentred(item("chartViewQOV2"), m_viewer));
        QVERIFY(qmlscreens::grab(item("chartViewQOV2"), grab));
    }
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
    QTRY_VERIFY(m_viewer->channelRecords().isEmpty());
}

void TestViewerScreens::shortRecordingTimeLabels_data()
{
    QTest::addColumn<qint64>("durationUs");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("grab");
    QTest::newRow("1.5 s") << qint64(1500000) << ","
                           << QStringList{"0:00,000", "0:00,500", "0:01,000", "0:01,500"} << "viewer_time_axis_1_5s_de";
    QTest::newRow("1.5 s, English") << qint64(1500000) << "."
                                    << QStringList{"0:00.000", "0:00.500", "0:01.000", "0:01.500"}
                                    << "viewer_time_axis_1_5s_en";
    QTest::newRow("3 s") << qint64(3000000) << "," << QStringList{"0:00", "0:01", "0:02", "0:03"} << "viewer_time_axis_3s";
    // Ticks on whole steps: 0:00 to 0:10 in steps of 2 s.
    QTest::newRow("9 s") << qint64(9000000) << ","
                         << QStringList{"0:00", "0:02", "0:04", "0:06", "0:08", "0:10"} << "viewer_time_axis_9s";
}

// The curve view of a short recording labels its time axis without repeating a label, with
// the decimal mark of the language, also of one chosen while it is shown.
void TestViewerScreens::shortRecordingTimeLabels()
{
    QFETCH(qint64, durationUs);
    QFETCH(QString, mark);
    QFETCH(QStringList, labels);
    QFETCH(QString, grab);
    writeRecording("T", 1, false, 2, durationUs);
    setDecimalMark(mark.at(0));
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "T"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    m_files->name = "T";
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    QTRY_VERIFY(m_viewer->cursorImageCoordinates().x() > 0);
    auto *chart = item("chartViewQOV2");
    QTRY_VERIFY(cursorCentred(chart, m_viewer));
    m_timeOrigin = timeAxisOf(chart)->min().toMSecsSinceEpoch();
    QStringList texts;
    QString problem;
    QTRY_VERIFY2((problem = timeLabelProblems(&texts)).isEmpty(), qPrintable(problem));
    QCOMPARE(texts, labels);
    QVERIFY(qmlscreens::grab(chart, grab));
    // Another language while the curve view is shown: the labels take its mark at once.
    const QChar other = mark == "," ? QLatin1Char('.') : QLatin1Char(',');
    setDecimalMark(other);
    QTRY_VERIFY((timeLabelProblems(&texts), texts == labels.join('|').replace(mark.at(0), other).split('|')));
    setDecimalMark(QLatin1Char(','));
    QTRY_VERIFY((timeLabelProblems(&texts), texts == labels.join('|').replace(mark.at(0), QLatin1Char(',')).split('|')));
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
    QTRY_VERIFY(m_viewer->channelRecords().isEmpty());
}

void TestViewerScreens::pinchZoomsAndDoubleTapResets_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<bool>("alongTime");
    QTest::addColumn<bool>("alongValues");
    // The desktop's wheel (and Ctrl+wheel) becomes the same pinch, with the same rules per area.
    QTest::addColumn<int>("wheel");
    // Where the fingers or the pointer are: the middle of the area, or an item over it.
    QTest::addColumn<QString>("at");
    for (int wheel : {0, 1, 2}) {
        const char *by = wheel == 0 ? "" : wheel == 1 ? " by wheel" : " by Ctrl+wheel";
        QTest::addRow("plot%s", by) << "plotTouch" << true << true << wheel << QString();
        QTest::addRow("time axis%s", by) << "timeAxisTouch" << true << false << wheel << QString();
        QTest::addRow("value axis%s", by) << "valueAxisTouch" << false << true << wheel << QString();
    }
    // The cursor's icon takes no touches: the wheel over it pinches the plot below.
    QTest::addRow("plot by wheel over the cursor's icon") << "plotTouch" << true << true << 1 << "cursorIcon";
}

void TestViewerScreens::pinchZoomsAndDoubleTapResets()
{
    QFETCH(QString, area);
    QFETCH(bool, alongTime);
    QFETCH(bool, alongValues);
    QFETCH(int, wheel);
    QFETCH(QString, at);
    writeRecording("Z", 1, false, 2);
    QVERIFY(m_preview->openMeasurementPreview(m_folder, "Z"));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    m_files->name = "Z";
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    QTRY_VERIFY(m_viewer->cursorImageCoordinates().x() > 0);
    const QRectF plot = item("chartViewQOV2")->property("plotArea").toRectF();
    QTRY_COMPARE(m_viewer->zoomWindow().size(), plot.size());

    // Two fingers at the middle of the area move apart to three times their distance; the pinch
    // begins once they moved by the drag threshold.
    QQuickItem *touch = item(area);
    QVERIFY(touch);
    QPoint centre = touch->mapToScene(QPointF(touch->width() / 2, touch->height() / 2)).toPoint();
    if (!at.isEmpty()) {
        QQuickItem *over = item(at);
        QVERIFY(over && over->isVisible());
        centre = over->mapToScene(QPointF(over->width() / 2, over->height() / 2)).toPoint();
        QVERIFY(touch->contains(touch->mapFromScene(centre)));
    }
    if (wheel) {
        platform::DesktopWheelPinch pinch;
        // Under a layer that takes every touch (the touch lock's) the wheel stays a wheel.
        QQmlComponent component(m_app->engine());
        component.setData("import QtQuick 2.15\nMouseArea { anchors.fill: parent }\n", QUrl());
        std::unique_ptr<QQuickItem> lock(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(lock);
        lock->setParentItem(m_window->contentItem());
        QWheelEvent locked(centre, m_window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QVERIFY(!pinch.eventFilter(m_window, &locked));
        lock.reset();
        qApp->installEventFilter(&pinch);
        // Two notches forward, one event each: 1.25 x 1.25.
        for (int notch = 0; notch < 2; ++notch) {
            QWheelEvent turn(centre, m_window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                             wheel == 2 ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_window, &turn);
        }
        // Over the channel strip the wheel stays a wheel.
        QWheelEvent strip(QPointF(100, 60), m_window->mapToGlobal(QPoint(100, 60)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QVERIFY(!pinch.eventFilter(m_window, &strip));
        qApp->removeEventFilter(&pinch);
    } else {
        const QPoint apart = alongTime ? QPoint(40, 0) : QPoint(0, 40);
        static QTouchDevice *device = QTest::createTouchDevice();

        QTest::touchEvent(m_window, device).press(0, centre - apart, m_window).press(1, centre + apart, m_window);
        for (int step = 1; step <= 16; ++step) {
            const QPoint spread = apart * (1 + step / 8.0);
            QTest::touchEvent(m_window, device).move(0, centre - spread, m_window).move(1, centre + spread, m_window);
        }
        QTest::touchEvent(m_window, device).release(0, centre - apart * 3, m_window).release(1, centre + apart * 3, m_window);
    }
    QTRY_VERIFY(m_viewer->zoomFactor() > 1.5);
    if (wheel)
        QCOMPARE(m_viewer->zoomFactor(), platform::DesktopWheelPinch::NotchScale * platform::DesktopWheelPinch::NotchScale);
    const QRectF window = m_viewer->zoomWindow();
    QCOMPARE(window.width() < plot.width() * 0.75, alongTime);
    QCOMPARE(window.height() < plot.height() * 0.75, alongValues);

    // Two taps on the plot within 300 ms show everything again.
    QQuickItem *plotTouch = item("plotTouch");
    // Each row taps somewhere else: the last tap of the row before is no double click with this
    // row's first (nothing else moves the test's mouse clock between them after a wheel).
    static int row = 0;
    const QPoint inPlot = plotTouch->mapToScene(QPointF(20 + 12 * (row++ % 8), 20)).toPoint();
    // The second press must come within 300 ms of the first on the program's own timer; a
    // machine too slow for that (seen under sanitizers on a loaded machine) taps again.
    for (int attempt = 0;; ++attempt) {
        QElapsedTimer between;
        between.start();
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, inPlot);
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, inPlot);
        if (qFuzzyCompare(m_viewer->zoomFactor(), 1.0))
            break;
        QVERIFY2(between.elapsed() >= 300 && attempt < 20,
                 qPrintable(QStringLiteral("a double tap within %1 ms left the zoom at %2")
                                .arg(between.elapsed()).arg(m_viewer->zoomFactor())));
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, inPlot);
    }
    QCOMPARE(m_viewer->zoomFactor(), 1.0);
    // Unzoomed the window is the plot area, whichever size the axes' labels leave it.
    QTRY_COMPARE(m_viewer->zoomWindow().size(), item("chartViewQOV2")->property("plotArea").toRectF().size());
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, inPlot);
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

namespace {
// The chart's QML method of that name whose first parameter has that type.
QMetaMethod chartMethod(QQuickItem *chart, const char *name, int firstType)
{
    const QMetaObject *meta = chart->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.name() == name && m.parameterCount() >= 1 && m.parameterType(0) == firstType)
            return m;
    }
    return QMetaMethod();
}

// Where the chart draws its cursor line (chart coordinates); -1 without a line.
double cursorLineX(QQuickItem *chart)
{
    QtCharts::QAbstractSeries *series = nullptr;
    const QString name = QStringLiteral("cursor1Vertical");
    chartMethod(chart, "series", QMetaType::QString)
        .invoke(chart, Qt::DirectConnection, Q_RETURN_ARG(QtCharts::QAbstractSeries *, series), Q_ARG(QString, name));
    auto *line = qobject_cast<QtCharts::QXYSeries *>(series);
    if (!line || line->count() == 0)
        return -1;
    QPointF at;
    chartMethod(chart, "mapToPosition", QMetaType::QPointF)
        .invoke(chart, Qt::DirectConnection, Q_RETURN_ARG(QPointF, at), Q_ARG(QPointF, line->at(0)),
                Q_ARG(QtCharts::QAbstractSeries *, series));
    return at.x();
}
} // namespace

// A stored file that lists a channel without values (the twin's CAN-4, plugged during the
// recording): with it selected the cursor still follows the time. The value axis shows its
// unit, the icon stays on the line when the axis's labels move the plot, a drag moves line and
// icon, and the strip reads the other channels where the line stands.
void TestViewerScreens::emptyChannelLeavesTheCursorToTheTime()
{
    const QString name = emptyChannelRecordingName();
    QVERIFY(copyEmptyChannelRecording(m_folder));
    QVERIFY(m_preview->openMeasurementPreview(m_folder, name));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    m_files->name = name;
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    QTRY_COMPARE(item("stripList")->property("count").toInt(), 3);
    auto *chart = item("chartViewQOV2");
    QTRY_VERIFY(cursorCentred(chart, m_viewer));
    QCOMPARE(item("selectedUnit")->property("text").toString(), QStringLiteral("bar"));

    QTRY_VERIFY(item("stripButton2"));
    tap(item("stripButton2"));
    QTRY_COMPARE(m_viewer->channelSelectedCurve(), 2);
    auto *button = item("stripButton2");
    QCOMPARE(qmlscreens::findItem(button, "stripValue")->property("text").toString(), QStringLiteral("-"));
    const QString unit = qmlscreens::findItem(button, "stripUnit")->property("text").toString();
    QCOMPARE(unit, QStringLiteral("Hz"));
    QTRY_COMPARE(item("selectedUnit")->property("text").toString(), unit);
    // The Hz axis's labels take another width than the bar axis's: the plot moves, the icon
    // stays on the line.
    QTRY_VERIFY2(std::abs(m_viewer->cursorImageCoordinates().x() - cursorLineX(chart)) < 1.5,
                 qPrintable(QStringLiteral("the icon at %1, the line at %2")
                                .arg(m_viewer->cursorImageCoordinates().x()).arg(cursorLineX(chart))));

    // A drag from the icon into INA-4's values (its sensor began late), as the plot's touch area
    // hands it on (the curve view's own drag is curveView's). The recording is shown whole, on an
    // axis that ends on a whole step.
    const double lineBefore = cursorLineX(chart);
    const QRectF plot = chart->property("plotArea").toRectF();
    const double axisMs = double(MeasurementLoadDataList::timeAxisEndFor(m_viewer->duration() / 1000));
    const QVector<QPointF> points = m_viewer->points(0);
    QVERIFY(points.size() > 100);
    const double targetMs = points.first().x() + 0.7 * (points.last().x() - points.first().x());
    const double drag = plot.x() + targetMs / axisMs * plot.width() - lineBefore;
    const double from = m_viewer->cursorImageCoordinates().x() - plot.x();
    // No tap of an earlier test counts as the first of a double tap.
    m_viewer->timeoutDoubleClick();
    m_viewer->mousePress(from, plot.height() / 2);
    for (int step = 1; step <= 15; ++step)
        m_viewer->mouseChanged(from + drag * step / 15, plot.height() / 2, plot);
    m_viewer->mouseReleased();
    m_viewer->timeoutDoubleClick();
    QTRY_VERIFY2(std::abs(cursorLineX(chart) - (lineBefore + drag)) < 2,
                 qPrintable(QStringLiteral("the line moved from %1 to %2").arg(lineBefore).arg(cursorLineX(chart))));
    QVERIFY(std::abs(m_viewer->cursorImageCoordinates().x() - cursorLineX(chart)) < 1.5);
    // INA-4's value at the line's time is what its element shows.
    const double lineMs = (cursorLineX(chart) - plot.x()) / plot.width() * axisMs;
    const auto nearest = std::min_element(points.begin(), points.end(), [lineMs](QPointF p, QPointF q) {
        return std::abs(p.x() - lineMs) < std::abs(q.x() - lineMs);
    });
    QVERIFY2(std::abs(nearest->x() - lineMs) < 5, qPrintable(QStringLiteral("INA-4 has no value at %1 ms").arg(lineMs)));
    QCOMPARE(m_viewer->valueAtCursor(0), nearest->y());
    QTRY_COMPARE(qmlscreens::findItem(item("stripButton0"), "stripValue")->property("text").toString(),
                 QString::number(nearest->y(), 'f', m_viewer->channelRecords().value(0).decimalPlaces)
                     .replace(QLatin1Char('.'), QLatin1Char(',')));
    grabChart(chart, "viewer_empty_channel_selected");
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

void TestViewerScreens::cursorIconStaysOnItsLine_data()
{
    QTest::addColumn<QString>("gesture");
    for (const char *gesture : {"wheel zoom", "pinch", "pan", "double tap"})
        QTest::newRow(gesture) << QString::fromLatin1(gesture);
}

// A 40 s recording zoomed by one notch of the wheel at x 200 (or a pinch there), then panned or
// shown whole again by a double tap: the cursor's icon stands on its line after each, and a drag
// that starts on the line moves the cursor rather than the chart.
void TestViewerScreens::cursorIconStaysOnItsLine()
{
    QFETCH(QString, gesture);
    // Sensors of 0 to 60 bar: the value axis's labels keep their width through the zoom, so the
    // plot area stays and only the time axis's range moves the line.
    openCurveView("L", 2, 40000000, 60);
    auto *chart = item("chartViewQOV2");
    QQuickItem *icon = item("cursorIcon");
    QVERIFY(chart && icon);
    const auto iconX = [icon] { return icon->mapToScene(QPointF(icon->width() / 2, 0)).x(); };
    const auto lineX = [chart] { return chart->mapToScene(QPointF(cursorLineX(chart), 0)).x(); };
    const auto apart = [&] {
        return QStringLiteral("the line at %1, the icon at %2").arg(lineX()).arg(iconX());
    };
    QVERIFY2(std::abs(iconX() - lineX()) < 1.5, qPrintable(apart()));
    QQuickItem *plotTouch = item("plotTouch");
    const double middleY = plotTouch->mapToScene(QPointF(0, plotTouch->height() / 2)).y();
    const QPoint at(200, int(middleY));
    // No tap of an earlier test counts as the first of a double tap.
    m_viewer->timeoutDoubleClick();

    const double unzoomed = lineX();
    if (gesture == "pinch") {
        static QTouchDevice *device = QTest::createTouchDevice();
        // Fingers 50 px apart move to 85: the pinch begins once they moved by the drag threshold,
        // and keeps the line in view.
        const QPoint spread(25, 0);
        QTest::touchEvent(m_window, device).press(0, at - spread, m_window).press(1, at + spread, m_window);
        for (int step = 1; step <= 14; ++step) {
            const QPoint by = spread * (1 + step / 20.0);
            QTest::touchEvent(m_window, device).move(0, at - by, m_window).move(1, at + by, m_window);
        }
        QTest::touchEvent(m_window, device).release(0, at - spread * 1.7, m_window).release(1, at + spread * 1.7, m_window);
    } else {
        turnWheel(at, 1);
    }
    // The zoom about x 200 moves the line to the right.
    QTRY_VERIFY2(lineX() > unzoomed + 20, qPrintable(apart()));
    QTRY_VERIFY2(std::abs(iconX() - lineX()) < 1.5, qPrintable(gesture + ": " + apart()));

    if (gesture == "pan") {
        // A drag to the left from the plot's left part, far from the line, pans towards the end.
        const double zoomedLine = lineX();
        const QPoint from(int(plotTouch->mapToScene(QPointF(110, 0)).x()), int(middleY));
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
        for (int dx = 10; dx <= 60; dx += 10)
            QTest::mouseMove(m_window, from - QPoint(dx, 0));
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, from - QPoint(60, 0));
        QTRY_VERIFY2(lineX() < zoomedLine - 20, qPrintable(apart()));
        QTRY_VERIFY2(std::abs(iconX() - lineX()) < 1.5, qPrintable(gesture + ": " + apart()));
        m_viewer->timeoutDoubleClick();
    } else if (gesture == "double tap") {
        const QPoint inPlot(int(plotTouch->mapToScene(QPointF(30, 0)).x()), int(middleY) - 60);
        // The second press must come within 300 ms of the first on the program's own timer; a
        // machine too slow for that taps again.
        for (int attempt = 0;; ++attempt) {
            QElapsedTimer between;
            between.start();
            QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, inPlot);
            QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, inPlot);
            if (qFuzzyCompare(m_viewer->zoomFactor(), 1.0))
                break;
            QVERIFY2(between.elapsed() >= 300 && attempt < 20, "no double tap");
        }
        QTRY_VERIFY2(std::abs(lineX() - unzoomed) < 1.5, qPrintable(apart()));
        QTRY_VERIFY2(std::abs(iconX() - lineX()) < 1.5, qPrintable(gesture + ": " + apart()));
        m_viewer->timeoutDoubleClick();
    }

    // A drag that starts on the line moves the cursor by as much; the chart stays.
    const QRectF window = m_viewer->zoomWindow();
    const QPoint from(int(std::lround(lineX())), int(middleY));
    const double before = lineX();
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx = 10; dx <= 80; dx += 10)
        QTest::mouseMove(m_window, from - QPoint(dx, 0));
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, from - QPoint(80, 0));
    m_viewer->timeoutDoubleClick();
    QCOMPARE(m_viewer->zoomWindow(), window);
    QTRY_VERIFY2(std::abs(lineX() - (from.x() - 80)) < 2,
                 qPrintable(QStringLiteral("dragged from %1 to %2: ").arg(before).arg(from.x() - 80) + apart()));
    QVERIFY2(std::abs(iconX() - lineX()) < 1.5, qPrintable(apart()));
    if (gesture == "wheel zoom")
        grabChart(chart, "viewer_cursor_after_wheel_zoom");
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

void TestViewerScreens::hourLongTimeLabels_data()
{
    QTest::addColumn<int>("notches"); // of the wheel at x 200
    QTest::addColumn<int>("pan"); // pixels the plot is then dragged by
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("labels"); // empty: only that they are whole and on whole steps
    QTest::addColumn<QString>("grab");
    const QStringList any;
    QTest::newRow("whole") << 0 << 0 << ","
                           << QStringList{"0:00:00", "0:15:00", "0:30:00", "0:45:00", "1:00:00"} << "viewer_time_axis_1h";
    QTest::newRow("1 notch") << 1 << 0 << "," << any << "viewer_time_axis_1h_zoomed";
    QTest::newRow("1 notch, panned") << 1 << -137 << "," << any << "";
    QTest::newRow("4 notches") << 4 << 0 << "," << any << "";
    QTest::newRow("9 notches, panned") << 9 << -93 << "," << any << "";
    QTest::newRow("15 notches") << 15 << 0 << "," << any << "";
    QTest::newRow("22 notches, panned") << 22 << -211 << "," << any << "viewer_time_axis_1h_seconds";
    QTest::newRow("31 notches") << 31 << 0 << "," << any << "";
    QTest::newRow("36 notches") << 36 << 0 << "," << any << "viewer_time_axis_1h_milliseconds_de";
    QTest::newRow("36 notches, English") << 36 << 0 << "." << any << "viewer_time_axis_1h_milliseconds_en";
    QTest::newRow("44 notches, panned") << 44 << -57 << "," << any << "";
}

// The time axis of a 1-hour recording at several zooms and pans: every label whole (not cut)
// and apart from its neighbours, each on a whole step where the axis shows its time.
void TestViewerScreens::hourLongTimeLabels()
{
    QFETCH(int, notches);
    QFETCH(int, pan);
    QFETCH(QString, mark);
    QFETCH(QStringList, labels);
    QFETCH(QString, grab);
    setDecimalMark(mark.at(0));
    openCurveView("H", 2, 3600000000LL);
    auto *chart = item("chartViewQOV2");
    QtCharts::QDateTimeAxis *axis = timeAxisOf(chart);
    QVERIFY(axis);
    const double whole = double(axis->max().toMSecsSinceEpoch() - axis->min().toMSecsSinceEpoch());
    const auto shownMs = [axis] { return double(axis->max().toMSecsSinceEpoch() - axis->min().toMSecsSinceEpoch()); };
    QQuickItem *plotTouch = item("plotTouch");
    const double middleY = plotTouch->mapToScene(QPointF(0, plotTouch->height() / 2)).y();
    if (notches > 0) {
        turnWheel(QPoint(200, int(middleY)), notches);
        const double expected = whole / std::pow(platform::DesktopWheelPinch::NotchScale, notches);
        QTRY_VERIFY2(std::abs(shownMs() - expected) < expected * 0.01 + 1,
                     qPrintable(QStringLiteral("%1 ms shown, %2 expected").arg(shownMs()).arg(expected)));
    }
    if (pan != 0) {
        m_viewer->timeoutDoubleClick();
        const qint64 before = axis->min().toMSecsSinceEpoch();
        // From the plot's middle part, clear of the cursor's icon.
        const QPoint from(int(plotTouch->mapToScene(QPointF(300, 0)).x()), int(middleY) - 50);
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(m_window, from + QPoint(pan * step / 6, 0));
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, from + QPoint(pan, 0));
        m_viewer->timeoutDoubleClick();
        QTRY_VERIFY(axis->min().toMSecsSinceEpoch() != before);
    }
    QStringList texts;
    QString problem;
    QTRY_VERIFY2((problem = timeLabelProblems(&texts)).isEmpty(), qPrintable(problem));
    if (!labels.isEmpty())
        QCOMPARE(texts, labels);
    if (!grab.isEmpty())
        grabChart(chart, grab);
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

void TestViewerScreens::openCurveView(const QString &name, int count, int64_t durationUs, double range)
{
    writeRecording(name, 1, false, count, durationUs, range);
    QVERIFY(m_preview->openMeasurementPreview(m_folder, name));
    show("MenuFileManagerLoadMeasurementPreview.qml");
    m_files->name = name;
    key(KeypadsManager::KeyF4);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadMeasurementCurveView.qml"));
    QTRY_VERIFY(cursorCentred(item("chartViewQOV2"), m_viewer));
    m_timeOrigin = timeAxisOf(item("chartViewQOV2"))->min().toMSecsSinceEpoch();
}

void TestViewerScreens::grabChart(QQuickItem *chart, const QString &name)
{
    QSignalSpy swapped(chart->window(), &QQuickWindow::frameSwapped);
    for (int frames = 0; frames < 2; ++frames) {
        chart->window()->update();
        QVERIFY(swapped.wait());
    }
    QVERIFY(qmlscreens::grab(chart, name));
}

void TestViewerScreens::turnWheel(const QPoint &at, int notches)
{
    platform::DesktopWheelPinch pinch;
    qApp->installEventFilter(&pinch);
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        QWheelEvent turn(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &turn);
    }
    qApp->removeEventFilter(&pinch);
}


QString TestViewerScreens::timeLabelProblems(QStringList *texts) const
{
    auto *chart = item("chartViewQOV2");
    auto *area = item("chartArea");
    QtCharts::QDateTimeAxis *axis = chart ? timeAxisOf(chart) : nullptr;
    if (!axis || !area)
        return QStringLiteral("no chart");
    const QRectF plot = chart->property("plotArea").toRectF();
    const QPointF plotAt = chart->mapToScene(plot.topLeft());
    const QChar mark = util::decimalMark();
    const QRegularExpression form(QStringLiteral("^(\\d+):(\\d\\d)(?::(\\d\\d))?(?:%1(\\d{3}))?$")
                                      .arg(QRegularExpression::escape(QString(mark))));
    struct Label
    {
        QString text;
        qint64 ms;
        QRectF box;
    };
    QList<Label> labels;
    QList<double> grid;
    QStringList shownTexts;
    for (int k = 0;; ++k) {
        QQuickItem *line = item(QStringLiteral("timeGrid%1").arg(k));
        QQuickItem *text = item(QStringLiteral("timeLabel%1").arg(k));
        if (!line || !text)
            break;
        grid << line->mapToScene(QPointF()).x();
        if (!text->isVisible())
            continue;
        const QString t = text->property("text").toString();
        shownTexts << t;
        const auto match = form.match(t);
        if (!match.hasMatch())
            return QStringLiteral("label \"%1\" is not a whole time").arg(t);
        // m:ss or h:mm:ss, then the milliseconds.
        const bool hours = !match.captured(3).isEmpty();
        const qint64 seconds = hours ? (match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong()) * 60
                                           + match.captured(3).toLongLong()
                                     : match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong();
        labels << Label{t, seconds * 1000 + match.captured(4).toLongLong(),
                        QRectF(text->mapToScene(QPointF()), QSizeF(text->property("implicitWidth").toDouble(), text->height()))};
        if (text->width() + 0.5 < text->property("implicitWidth").toDouble())
            return QStringLiteral("label %1 is cut").arg(t);
    }
    if (texts)
        *texts = shownTexts;
    const QString all = shownTexts.join(QLatin1Char(' '));
    if (labels.size() < 2 || labels.size() > 6 || grid.size() > 6)
        return QStringLiteral("%1 labels, %2 ticks: %3").arg(labels.size()).arg(grid.size()).arg(all);
    // The time axis shows [min, max] across the plot; the first whole view started at 0.
    const double minMs = double(axis->min().toMSecsSinceEpoch());
    const double spanMs = double(axis->max().toMSecsSinceEpoch()) - minMs;
    const QRectF chartArea(area->mapToScene(QPointF()), QSizeF(area->width(), area->height()));
    qint64 step = 0;
    for (int k = 1; k < labels.size(); ++k) {
        const qint64 d = labels.at(k).ms - labels.at(k - 1).ms;
        step = step == 0 ? d : std::min(step, d);
    }
    if (!wholeStep(step))
        return QStringLiteral("labels %1 apart: %2").arg(step).arg(all);
    for (int k = 0; k < labels.size(); ++k) {
        const Label &l = labels.at(k);
        if (l.ms % step != 0)
            return QStringLiteral("label %1 not on a whole step of %2 ms: %3").arg(l.text).arg(step).arg(all);
        if ((step % 1000 == 0) == l.text.contains(mark))
            return QStringLiteral("label %1 on steps of %2 ms: %3").arg(l.text).arg(step).arg(all);
        if (!chartArea.contains(l.box))
            return QStringLiteral("label %1 outside the chart area").arg(l.text);
        if (l.box.top() < plotAt.y() + plot.height())
            return QStringLiteral("label %1 over the plot").arg(l.text);
        if (k > 0 && l.box.left() < labels.at(k - 1).box.right() + 4)
            return QStringLiteral("labels %1 and %2 touch").arg(labels.at(k - 1).text, l.text);
        // A grid line stands where the axis shows the label's time (x of the time since the
        // recording's start, which the whole view's first label showed as 0).
        const double x = plotAt.x() + (double(l.ms) - (minMs - m_timeOrigin)) / spanMs * plot.width();
        const bool lined = std::any_of(grid.begin(), grid.end(), [x](double g) { return std::abs(g - x) < 1.5; });
        if (!lined)
            return QStringLiteral("label %1 has no tick at %2").arg(l.text).arg(x);
        // Under its tick, or moved inwards only as far as the chart area's edge asks.
        const double centre = l.box.center().x();
        if (std::abs(centre - x) > 1.5 && std::abs(l.box.left() - chart->mapToScene(QPointF()).x()) > 1
            && std::abs(l.box.right() - chart->mapToScene(QPointF(chart->width(), 0)).x()) > 1)
            return QStringLiteral("label %1 at %2, its tick at %3").arg(l.text).arg(centre).arg(x);
    }
    return QString();
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestViewerScreens test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_viewerscreens.moc"
