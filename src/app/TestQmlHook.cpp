/*
 * Lets a QML test script drive and inspect the running program. load() creates the script in a
 * context where this object is called testHook, and the script then calls the other methods.
 * Screen methods find items in the main window's item tree and send made-up mouse and key events
 * to that window. Recorder methods run on the thread of the engine's writer through blocking
 * calls, so they can fill local variables by reference. Where the window, the channel list or the
 * writer is absent, the answer is false, null, zero or empty.
 */
#include "app/TestQmlHook.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/TemplObj.h"
#include "app/QtApplicationManager.h"
#include "inputs/AuxChanelDataItem.h"
#include "inputs/CalcChannelMetaData.h"
#include "storage/UsbManager.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/Template.h"
#include "platform/DevicePath.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementWriter.h"
#include "platform/DevicePath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>

#include <QDir>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace managers {

namespace {
// A value that is not a list gives an empty vector. Items follow QVariant's rules, by which the
// texts "false" and "0" are false.
QVector<bool> boolList(const QVariant &v)
{
    QVector<bool> out;
    for (const QVariant &item : v.toList())
        out.append(item.toBool());
    return out;
}

// Takes the keys that calcInput() writes, so a script can hand its map back as it is. A key left
// out gives an empty text, a null id or 0.
CalcInputChannel inputFrom(const QVariantMap &m)
{
    CalcInputChannel in;
    in.name = m.value(QStringLiteral("name")).toString();
    in.id = QUuid(m.value(QStringLiteral("id")).toString());
    in.description = m.value(QStringLiteral("description")).toString();
    in.serialLabel = m.value(QStringLiteral("serialLabel")).toString();
    in.quantity = m.value(QStringLiteral("quantity")).toInt();
    in.rangeMin = m.value(QStringLiteral("rangeMin")).toDouble();
    in.rangeMax = m.value(QStringLiteral("rangeMax")).toDouble();
    in.fullScale = m.value(QStringLiteral("fullScale")).toDouble();
    in.samplingPeriod = m.value(QStringLiteral("samplingPeriod")).toLongLong();
    in.unit = m.value(QStringLiteral("unit")).toString();
    return in;
}

// A record field as a number; a field left out keeps the record's default.
double number(const QVariantMap &fields, const char *key, double fallback)
{
    // Validity is tested, not the number, so a given 0 stands and does not turn into the fallback.
    // A value present but not readable as a number gives 0.
    const QVariant v = fields.value(QLatin1String(key));
    return v.isValid() ? v.toDouble() : fallback;
}
} // namespace

TestQmlHook::TestQmlHook(QQmlEngine *engine, ChannelsManager *channels, TraceSink trace,
                         QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_channels(channels)
    , m_trace(std::move(trace))
{
}

bool TestQmlHook::load(const QString &path)
{
    // Its own context: the hook stays out of the screens' names.
    auto *context = new QQmlContext(m_engine->rootContext(), this);
    context->setContextProperty(QStringLiteral("testHook"), this);
    // A local file is compiled within this constructor, so isReady() can be asked straight away.
    QQmlComponent component(m_engine, QUrl::fromLocalFile(path));
    QObject *root = component.isReady() ? component.create(context) : nullptr;
    if (!root) {
        // Reached by a script that does not compile and by one whose root cannot be created.
        // simplified() folds the lines of the error text into one, to keep it a single trace line.
        trace(QStringLiteral("error ") + component.errorString().simplified());
        return false;
    }
    // create() hands the root to the caller; as a child it goes together with this object.
    root->setParent(this);
    m_root = root;
    trace(QStringLiteral("loaded"));
    return true;
}

QVariantMap TestQmlHook::calcInput(const QString &channelName) const
{
    if (!m_channels)
        return {};
    // The first channel with exactly this name is taken. An unknown name gives an empty map, the
    // same as no channel list.
    for (const AbstractChannel *c : m_channels->allChannels()) {
        if (c->name() != channelName)
            continue;
        return {{QStringLiteral("name"), c->name()},
                {QStringLiteral("id"), c->uuid().toString()},
                {QStringLiteral("description"), c->description()},
                {QStringLiteral("serialLabel"), c->serialLabel()},
                {QStringLiteral("quantity"), c->quantity()},
                {QStringLiteral("rangeMin"), c->rangeMin()},
                {QStringLiteral("rangeMax"), c->rangeMax()},
                {QStringLiteral("fullScale"), c->fullScale()},
                {QStringLiteral("samplingPeriod"), qlonglong(c->samplingPeriod())},
                {QStringLiteral("unit"), c->unitName()}};
    }
    return {};
}

QVariant TestQmlHook::calcChannelRecord(const QVariantMap &f) const
{
    CalcChannelMetaData r;
    // Numbers left out keep the default of the record made above, and a double carries each 32-bit
    // integer exactly. Texts and switches have no such fallback here: left out, they become empty
    // or false.
    const auto num = [&f](const char *key, double fallback) { return number(f, key, fallback); };
    r.sensorType = int32_t(num("sensorType", r.sensorType));
    r.sensorHandle = int32_t(num("sensorHandle", r.sensorHandle));
    r.id = QUuid(f.value(QStringLiteral("id")).toString());
    r.name = f.value(QStringLiteral("name")).toString();
    r.formulaType = int32_t(num("formulaType", r.formulaType));
    r.formula = f.value(QStringLiteral("formula")).toString();
    r.formulaString = f.value(QStringLiteral("formulaString")).toString();
    r.formulaDescription = f.value(QStringLiteral("formulaDescription")).toString();
    r.usedInputs = boolList(f.value(QStringLiteral("usedInputs")));
    // The inputs and the two lists of switches are read separately, each with the length the
    // script gave it.
    for (const QVariant &in : f.value(QStringLiteral("inputs")).toList())
        r.inputs.append(inputFrom(in.toMap()));
    r.inputAssigned = boolList(f.value(QStringLiteral("inputAssigned")));
    r.minRange = num("minRange", r.minRange);
    r.maxRange = num("maxRange", r.maxRange);
    r.minSamplingPeriod = int32_t(num("minSamplingPeriod", r.minSamplingPeriod));
    r.quantity = int32_t(num("quantity", r.quantity));
    r.customUnit = f.value(QStringLiteral("customUnit")).toString();
    r.enable = f.value(QStringLiteral("enable")).toBool();
    r.IOEnable = f.value(QStringLiteral("IOEnable")).toBool();
    r.multiplicityFactor = num("multiplicityFactor", r.multiplicityFactor);
    return r.toVariant();
}

namespace {
// Looked up on each call, so callers see the writer of the moment, and null while the application,
// its manager or the writer does not exist.
MeasurementWriter *engineWriter()
{
    auto *app = QtApplicationManager::fromObject();
    return app && app->measurementManager() ? app->measurementManager()->writer() : nullptr;
}
} // namespace

bool TestQmlHook::recorderStart()
{
    MeasurementWriter *w = engineWriter();
    bool ok = false;
    if (w) {
        MeasurementData d;
        d.methodType = 1;
        // Runs on the writer's thread and waits for the end, which makes the capture by reference
        // valid. The caller must be on another thread than the writer, or the call would wait for
        // itself. The same holds for the other blocking calls below.
        QMetaObject::invokeMethod(w, [&] { ok = w->start(d.toVariant()); },
                                  Qt::BlockingQueuedConnection);
    }
    return ok;
}

bool TestQmlHook::recorderStopAndSave(const QString &name)
{
    MeasurementWriter *w = engineWriter();
    bool ok = false;
    if (!w)
        return false;
    MeasurementSaveInfo info;
    info.dir = QStringLiteral("/mnt/mntuser/data/Measurements");
    info.name = name;
    // Start and stop get the same instant, so the saved times tell nothing about how long the
    // recording ran.
    info.start = info.stop = QDateTime::currentDateTime();
    const QVariant v = info.toVariant();
    QMetaObject::invokeMethod(
        w,
        [&] {
            // All steps go over in one call and their order counts: the stop is completed and the
            // queue worked off before the files open, and the header is written after the channel
            // and sample blocks. Writing happens just when openFiles() succeeds, and the answer is
            // what closeFiles() returns. The reset runs in both cases, so a failed open leaves the
            // writer reset as well.
            w->stopRecording();
            w->finishPendingStop();
            w->processQueue();
            if (w->openFiles(v)) {
                w->writeChannelBlocks();
                w->writeSampleBlocks();
                w->writeHeaderBlock(v);
                ok = w->closeFiles(v);
            }
            w->reset();
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

int TestQmlHook::recordedPoints() const
{
    MeasurementWriter *w = engineWriter();
    int fewest = 0;
    if (!w)
        return fewest;
    QMetaObject::invokeMethod(
        w,
        [&] {
            // The start-stop method is counted by stored values, the other methods by logged
            // points.
            const bool startStop = w->method() == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP;
            // The first buffer has to set the value, since a minimum starting from 0 would stay 0.
            // Counts of 5, 3 and 4 go 5, 3, 3, so a script that waits for 3 knows that each
            // channel has that many. Without buffers the answer is 0.
            bool first = true;
            for (const auto &buffer : w->channelBuffers()) {
                const int points = startStop ? buffer->storedValues() : buffer->loggedPoints();
                fewest = first ? points : std::min(fewest, points);
                first = false;
            }
        },
        Qt::BlockingQueuedConnection);
    return fewest;
}

QString TestQmlHook::describeMeasurement(const QString &dataPath) const
{
    const QString host = platform::devicePath(dataPath);
    QString id;
    QString previewId;
    std::vector<MeasurementIndexFile::Entry> entries;
    std::vector<MeasurementIndexFile::Entry> previewEntries;
    std::vector<std::shared_ptr<wrapper::Obj>> blocks;
    std::vector<std::shared_ptr<wrapper::Obj>> previewBlocks;
    // Each index is read before its blocks, because readBlocks() needs the entries. For a path x
    // the four names are x.index, x.preview.index, x and x.preview. Asking for two blocks also
    // makes blocks.back() below valid.
    if (!MeasurementIndexFile::read(host + QStringLiteral(".index"), id, entries)
        || !MeasurementIndexFile::read(host + QStringLiteral(".preview.index"), previewId, previewEntries)
        || !MeasurementDataFile::readBlocks(host, entries, blocks)
        || !MeasurementDataFile::readBlocks(host + QStringLiteral(".preview"), previewEntries, previewBlocks)
        || blocks.size() < 2)
        return QStringLiteral("unreadable");
    using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;
    int channels = 0;
    int64_t points = 0;
    // A block counts by its kind when it is a list that starts with an integer. Others are passed
    // over here but are still part of the blocks figure in the result.
    for (const auto &b : blocks) {
        auto list = std::dynamic_pointer_cast<wrapper::List>(b);
        if (!list || list->children.empty())
            continue;
        auto type = std::dynamic_pointer_cast<IntNode>(list->children.front());
        if (!type)
            continue;
        if (type->value == MeasurementDataFile::BLOCK_CHANNEL)
            ++channels;
        // A sample block has six parts, with the flag at index 4 and the raw bytes at index 5. The
        // flag gives the bytes per point: 400 bytes at 4 per point add 100 points. The sum runs
        // over all channels, so two such blocks of different channels make 200. A missing flag or
        // a size of 0 leaves the block out and avoids a division by zero.
        if (type->value == MeasurementDataFile::BLOCK_SAMPLES && list->children.size() == 6) {
            auto flag = std::dynamic_pointer_cast<IntNode>(list->children[4]);
            auto data = std::dynamic_pointer_cast<wrapper::Data>(list->children[5]);
            const uint32_t per = flag ? MeasurementDataFile::bytesPerPoint(uint8_t(flag->value)) : 0;
            if (data && per != 0)
                points += int64_t(data->bytes.size() / per);
        }
    }
    uint32_t recomputed = 0;
    auto last = std::dynamic_pointer_cast<wrapper::List>(blocks.back());
    // The stored checksum is the second of exactly two parts of the last block; another shape
    // leaves stored null.
    auto stored = last && last->children.size() == 2
                      ? std::dynamic_pointer_cast<IntNode>(last->children[1])
                      : nullptr;
    // The node holds a long, so it is cut to 32 bits before it is compared. A failed calculation,
    // a missing stored value and a mismatch all read as "bad".
    const bool checksumOk = MeasurementDataFile::recomputeChecksum(host, entries, recomputed)
                            && stored && uint32_t(stored->value) == recomputed;
    // One line for a script to compare, such as "blocks=5 preview=3 channels=2 points=200
    // checksum=ok".
    return QStringLiteral("blocks=%1 preview=%2 channels=%3 points=%4 checksum=%5")
        .arg(blocks.size())
        .arg(previewBlocks.size())
        .arg(channels)
        .arg(points)
        .arg(checksumOk ? QStringLiteral("ok") : QStringLiteral("bad"));
}

QVariant TestQmlHook::auxChannelRecord(const QVariantMap &f) const
{
    AuxChanelDataItem r;
    const auto num = [&f](const char *key, double fallback) { return number(f, key, fallback); };
    r.port = int(num("port", r.port));
    r.name = f.value(QStringLiteral("name")).toString();
    // Goes through the setter and comes before the unit, ranges and interval: values the script
    // gives for those are written afterwards and stand, and those left out keep what the record
    // holds after this call.
    r.setInputSignalType(int(num("inputSignalType", r.inputSignalType)));
    r.unit = int(num("unit", r.unit));
    r.minRange = num("minRange", r.minRange);
    r.maxRange = num("maxRange", r.maxRange);
    // Unlike in calcChannelRecord(), a switch left out keeps the record's default.
    r.enable = f.value(QStringLiteral("enable"), r.enable).toBool();
    r.IOEnable = f.value(QStringLiteral("IOEnable"), r.IOEnable).toBool();
    r.interval = int(num("interval", r.interval));
    return r.toVariant();
}

void TestQmlHook::setUsbConnected(bool connected) const
{
    UsbManager::getInstance()->setUsbConnected(connected);
}

void TestQmlHook::trace(const QString &text) const
{
    // The prefix lets a test pick these lines out of the trace. Without a sink the text is
    // dropped.
    if (m_trace)
        m_trace(QStringLiteral("test-qml ") + text);
}

namespace {
QQuickWindow *mainWindowOf(QQmlEngine *engine)
{
    auto *app = qobject_cast<QQmlApplicationEngine *>(engine);
    // Needs an application engine that has loaded a root object. The first root counts, and one
    // that is not a Quick window gives null.
    if (!app || app->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(app->rootObjects().constFirst());
}

// Loaded screens hang in the item tree, not always in the object tree.
QObject *findItem(QQuickItem *item, const QString &objectName, bool visibleOnly)
{
    // Searches depth first, a parent before its children, and the first match wins. Cutting off a
    // hidden item loses no shown one, because in Qt Quick the children of a hidden item are hidden
    // too.
    if (!item || (visibleOnly && !item->isVisible()))
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QObject *found = findItem(child, objectName, visibleOnly))
            return found;
    }
    return nullptr;
}
} // namespace

QObject *TestQmlHook::item(const QString &objectName) const
{
    QQuickWindow *window = mainWindowOf(m_engine);
    if (!window)
        return nullptr;
    // Views off the screen hold items of the same names: the shown one first.
    if (QObject *shown = findItem(window->contentItem(), objectName, true))
        return shown;
    // A hidden item can still be found and read this way, though tap(), press() and release()
    // refuse it.
    return findItem(window->contentItem(), objectName, false);
}

bool TestQmlHook::grab(const QString &path) const
{
    QQuickWindow *window = mainWindowOf(m_engine);
    // The screen is asked for up front because the second way of grabbing below needs it.
    if (!window || !window->screen())
        return false;
    // The software renderer offscreen gives no frame through the window itself.
    QImage image = window->grabWindow();
    if (image.isNull())
        image = window->screen()->grabWindow(window->winId(), 0, 0, window->width(), window->height()).toImage();
    // The path is mapped by devicePath() here, while grabWindow() uses its path as given. Missing
    // folders are made, and the format is PNG whatever the file's ending.
    const QString file = platform::devicePath(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    return !image.isNull() && image.save(file, "PNG");
}

namespace {
// A press or release at the middle of a shown item; false when the item is not shown.
bool touchAtMiddle(QObject *object, bool down)
{
    auto *target = qobject_cast<QQuickItem *>(object);
    QQuickWindow *window = target ? target->window() : nullptr;
    if (!window || !target->isVisible())
        return false;
    // The middle in window coordinates: an unscaled item of 80 by 40 at (10, 20) gives (50, 40).
    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const QPointF global = window->mapToGlobal(at.toPoint());
    // The button list describes the state after the event, so a release carries none.
    QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, at, global,
                      Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // Delivered before the call returns, so the handlers have run by then. The event goes to the
    // window, which picks the receiver by position: an item lying on top gets it, and true says
    // that it was sent, not who took it.
    QCoreApplication::sendEvent(window, &event);
    return true;
}
} // namespace

bool TestQmlHook::tap(QObject *object) const
{
    // The release is sent only after a press that went out. Its point is worked out anew, so an
    // item that the press has moved is released at its new middle.
    return touchAtMiddle(object, true) && touchAtMiddle(object, false);
}

bool TestQmlHook::press(QObject *object) const
{
    return touchAtMiddle(object, true);
}

bool TestQmlHook::release(QObject *object) const
{
    return touchAtMiddle(object, false);
}

bool TestQmlHook::drag(qreal fromX, qreal fromY, qreal toX, qreal toY) const
{
    auto *window = qobject_cast<QQuickWindow *>(mainWindow());
    if (!window)
        return false;
    constexpr int kSteps = 20;
    // Makes 22 events: a press at i = 0, moves from 1 to 20 and the release at 21. The share stops
    // at 1, so the release falls on the same point as the last move. Dragging x from 0 to 200
    // gives 10 at i = 1, then 200 at both i = 20 and i = 21. The steps let handlers see a movement
    // and not a jump; there is no pause between them.
    for (int i = 0; i <= kSteps + 1; ++i) {
        const qreal share = qreal(std::min(i, kSteps)) / kSteps;
        const QPointF at(fromX + (toX - fromX) * share, fromY + (toY - fromY) * share);
        const QPointF global = window->mapToGlobal(at.toPoint());
        const QEvent::Type type = i == 0 ? QEvent::MouseButtonPress
                                  : i <= kSteps ? QEvent::MouseMove : QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
    return true;
}

bool TestQmlHook::type(const QString &text) const
{
    auto *window = qobject_cast<QQuickWindow *>(mainWindow());
    if (!window)
        return false;
    for (const QChar c : text) {
        // The character travels as the event's text with an unknown key code, so text fields take
        // it while handlers for certain keys do not react. The window passes it to the item that
        // has the focus, so the script has to set the focus first.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
    return true;
}

} // namespace managers

namespace managers {

bool TestQmlHook::grabWindow(QObject *window, const QString &path) const
{
    // Takes whichever window the script passes, so windows other than the main one can be grabbed
    // too.
    auto *w = qobject_cast<QWindow *>(window);
    if (!w || !w->screen())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The screen's grab: offscreen with the software renderer the window's own grab is empty.
    return w->screen()->grabWindow(w->winId()).save(path, "PNG");
}

QObject *TestQmlHook::mainWindow() const
{
    auto *engine = qobject_cast<QQmlApplicationEngine *>(m_engine);
    // The first root object as it is, without a check of its type; drag() and type() cast it
    // themselves.
    return engine && !engine->rootObjects().isEmpty() ? engine->rootObjects().constFirst() : nullptr;
}

} // namespace managers

namespace managers {

QStringList TestQmlHook::channelList() const
{
    QStringList out;
    if (!m_channels)
        return out;
    const ChannelsManager::ChannelVector active = m_channels->activeChannels();
    // One text per channel, such as "Ch1|Force|red|on|listed". The switch and the place in the
    // active list are read separately, so a test sees when the two differ. The const_cast merely
    // fits the pointer to the type that contains() expects.
    for (const AbstractChannel *c : m_channels->allChannels())
        out << QStringList{c->name(), c->description(), c->colour(),
                           c->isIoEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                           active.contains(const_cast<AbstractChannel *>(c)) ? QStringLiteral("listed")
                                                                             : QStringLiteral("unlisted")}
                   .join(QLatin1Char('|'));
    return out;
}

bool TestQmlHook::editChannel(const QString &name, const QVariantMap &changes) const
{
    if (!m_channels)
        return false;
    // References to the manager's own lists, so the edits below take effect in place.
    ChannelsManager::ChannelVector &all = m_channels->allChannelsRef();
    ChannelsManager::ChannelVector &active = m_channels->activeChannelsRef();
    const auto it = std::find_if(all.begin(), all.end(), [&](const AbstractChannel *c) { return c->name() == name; });
    if (it == all.end())
        return false;
    AbstractChannel *c = *it;
    // Opens the reset that postModelReset() closes below, with all changes and publishLists() in
    // between. The early returns lie before it; a new one after it would leave the reset open.
    emit m_channels->preModelReset();
    // Just the keys present in the map are applied, so a script can change one property and leave
    // the rest.
    if (changes.contains(QStringLiteral("description")))
        c->setDescription(changes.value(QStringLiteral("description")).toString());
    if (changes.contains(QStringLiteral("colour")))
        c->setColour(changes.value(QStringLiteral("colour")).toString());
    if (changes.contains(QStringLiteral("active"))) {
        const bool on = changes.value(QStringLiteral("active")).toBool();
        c->setIoEnabled(on);
        // Removed first, so the channel cannot be in the list twice. One that was active already
        // moves to the end.
        active.removeAll(c);
        if (on)
            active.append(c);
    }
    if (changes.contains(QStringLiteral("position"))) {
        // Held inside the list: with four channels, 9 becomes 3 and -2 becomes 0. The size is at
        // least 1, since the channel was found. The order of the active list is not touched.
        const int to = qBound(0, changes.value(QStringLiteral("position")).toInt(), all.size() - 1);
        all.move(all.indexOf(c), to);
    }
    m_channels->publishLists();
    emit m_channels->postModelReset();
    return true;
}

bool TestQmlHook::openTemplate(const QString &path)
{
    const QString file = platform::devicePath(path);
    if (!QFileInfo::exists(file))
        return false;
    // A child of this object, so it stays valid after this call for the reader that is given the
    // pointer.
    auto *stored = new Template(file, this);
    HandleOpenTemplate *reader = HandleOpenTemplate::getInstance();
    reader->setSelectedTemplate(stored);
    reader->openTemplate();
    // Says that the file was there and its opening was asked for, not that the template was read.
    return true;
}

} // namespace managers
