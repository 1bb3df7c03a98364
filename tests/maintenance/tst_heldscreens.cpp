// The shell's real screens in a real QML engine with the whole application, while a recording is
// held: every control a held recording's screens offer, found by walking the item tree, is
// activated (a tap, a long press, a typed value, a swipe, the instrument's keys), and after each
// one everything the recording rests on reads and is stored as before. Channels of every
// quantity are active, so that a display unit or a conditioning change shows. What the walk
// found in each state, and what became of each control, must equal heldscreens_coverage.txt.
#include "HeldShellFixture.h"
#include "HoldPoint.h"
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/ChannelsView.h"
#include "app/GuiManager.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "channels/UnitManager.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/CalculationChannels.h"
#include "inputs/VADCEnums.h"
#include "inputs/VADCManager.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementChannelDescription.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementNames.h"
#include "measurement/MeasurementSettings.h"
#include "platform/DevicePath.h"
#include "platform/SimulatedSensors.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaData.h"
#include "storage/UpdateManager.h"
#include "Util/Cbor/Map.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlIncubationController>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThread>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <functional>
#include <memory>

using managers::QtApplicationManager;
using namespace maintenancetest;

namespace {

enum class Held { StartStop, LoggerWaiting, LoggerRecording, SaveScreen, SeriesGap };

// One thing a user can do on the screen: its key names the screen, the item's place in the tree
// and the way it is worked.
struct Control
{
    enum Kind { Tap, LongPress, Type, SwipeLeft, SwipeRight, Key, Pull };
    QPointer<QQuickItem> item;
    QString key;
    Kind kind = Tap;
    int code = 0; // Key: the key code of the co-processor's key message
};

// What became of a control a walk found.
const QString kActivated = QStringLiteral("activated");

QString itemName(const QQuickItem *item)
{
    if (!item->objectName().isEmpty())
        return item->objectName();
    QString name = QString::fromLatin1(item->metaObject()->className());
    name.remove(QRegularExpression(QStringLiteral("_QMLTYPE_\\d+|_QML_\\d+")));
    return name;
}

// A child's part of a control's key, the same in every run: a view's delegate by its model index
// (the order of a view's children follows when each delegate was made), a named item by its
// name (counted among equally named siblings), any other by its place among its siblings.
QString childPart(const QQuickItem *parent, const QList<QQuickItem *> &siblings, int i)
{
    const QQuickItem *child = siblings.at(i);
    const QQuickItem *view = parent->inherits("QQuickPathView") ? parent : parent->parentItem();
    const bool delegate = view
        && (view == parent || (view->inherits("QQuickFlickable") && view->property("contentItem").value<QQuickItem *>() == parent));
    if (delegate) {
        if (const QQmlContext *context = qmlContext(child)) {
            const QVariant index = context->contextProperty(QStringLiteral("index"));
            if (index.isValid())
                return itemName(child) + QLatin1Char('@') + index.toString();
        }
    }
    if (child->objectName().isEmpty())
        return itemName(child) + QLatin1Char('#') + QString::number(i);
    int same = 0;
    for (int k = 0; k < i; ++k)
        same += siblings.at(k)->objectName() == child->objectName();
    return same ? child->objectName() + QLatin1Char('#') + QString::number(same) : child->objectName();
}

// Whether the item takes presses: a mouse area's own enabled flag (not the item's) says so too.
bool takesPresses(const QQuickItem *item)
{
    return item->isEnabled() && (!item->inherits("QQuickMouseArea") || item->property("enabled").toBool());
}

// The topmost item at a point of the window that takes a press: where a tap went instead. The
// popups' overlay passes presses on where no popup is open.
QQuickItem *pressTakerAt(QQuickItem *item, const QPointF &scene)
{
    if (!item->isVisible() || !takesPresses(item))
        return nullptr;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (int i = children.size() - 1; i >= 0; --i)
        if (QQuickItem *found = pressTakerAt(children.at(i), scene))
            return found;
    const bool inside = item->contains(item->mapFromScene(scene));
    const bool taker = item->inherits("QQuickMouseArea") || item->inherits("QQuickControl") || item->inherits("QQuickFlickable")
        || item->inherits("QQuickPathView") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    return inside && taker ? item : nullptr;
}

bool signalConnected(QObject *object, const char *signature)
{
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfSignal(signature);
    struct Access : QObject
    {
        static auto connected() { return &Access::isSignalConnected; }
    };
    return index >= 0 && (object->*Access::connected())(meta->method(index));
}

// Flattens a settings file (JSON) to "path=value" lines; other files to their bytes' hash.
QStringList settingsLines(const QMap<QString, QByteArray> &files)
{
    QStringList out;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QJsonDocument doc = QJsonDocument::fromJson(it.value());
        if (!doc.isObject()) {
            out << it.key() + QStringLiteral(" #") + QString::number(qHash(it.value()));
            continue;
        }
        std::function<void(const QString &, const QJsonValue &)> flatten = [&](const QString &at, const QJsonValue &v) {
            if (v.isObject()) {
                const QJsonObject o = v.toObject();
                for (auto k = o.begin(); k != o.end(); ++k)
                    flatten(at + QLatin1Char('/') + k.key(), k.value());
            } else {
                out << at + QLatin1Char('=') + QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
            }
        };
        QJsonObject top = doc.object();
        // The display and the automatic power-off (the drawer's rows) are taken while a
        // recording is held: docs/maintenance.md, 0x8000 1-4.
        for (const char *shown : {"Display", "Backlight", "IdleTimePowerOff"})
            top.remove(QLatin1String(shown));
        flatten(QFileInfo(it.key()).fileName(), top);
    }
    return out;
}

// The header's methodType of a saved recording; -1 when it has none.
int storedMethodType(const QString &dataPath)
{
    const QFileInfo file(dataPath);
    MeasurementBlockReader reader;
    if (reader.open(file.path(), file.completeBaseName(), "dwco.index", "dwco") != MeasurementBlockReader::Status::Ok)
        return -1;
    while (!reader.atEnd()) {
        const std::shared_ptr<wrapper::List> block = reader.next();
        if (!block || block->children.size() < 2 || value(block->children[0]) != QVariant(qlonglong(2)))
            continue;
        const auto &header = std::static_pointer_cast<wrapper::Map>(block->children[1])->entries;
        const auto method = header.find("methodType");
        return method == header.end() ? -1 : value(method->second).toInt();
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(Held)

class TestHeldScreens : public QObject, private HeldShellFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyControlOfAHeldRecordingsScreens_data();
    void everyControlOfAHeldRecordingsScreens();
    void seriesWhoseMethodIsTouchedIsSavedWhole();

private:
    QVariant get(int index, int subIndex) { return readEntry(m_directory, index, subIndex); }
    void setUpBase();
    void settle() override;
    void enter(Held state);
    void leave();
    bool stillIn(Held state) const;
    QStringList snapshot() const;
    // The settings files; the recordings and pictures saved meanwhile are no setting (and are not
    // read: the walk takes this after every control).
    QStringList settingsSnapshot() const
    {
        QMap<QString, QByteArray> files;
        for (const QString folder : {QStringLiteral("/mnt/mntuser"), QStringLiteral("/cm33_fw")}) {
            QDirIterator it(m_root->path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.contains(QLatin1String("/MessageLog/")) || path.contains(QLatin1String("/mnt/mntuser/data/")))
                    continue;
                QFile file(path);
                files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
            }
        }
        return settingsLines(files);
    }
    // Shows a screen in the shell's content loader anew (through the loader's own gate): false
    // when the gate refuses it or shows another in its place.
    bool show(const QString &url, int channelView = -1);
    QList<Control> controls() const;
    // Works the control where it is now: kActivated when it took the gesture, else why not.
    QString activate(const Control &control);
    // What still moves on the screens (empty when every view is still).
    QString unsettled() const;
    // Closes a shown message that would close by itself after a while, as it would be by then;
    // true when there was one.
    bool closeTimedMessages();
    // Where every view's content stands: equal across a frame once nothing moves it.
    QList<qreal> viewPositions() const;
    // What a walk of a state found and did: the screens, and each control with its outcome.
    struct Coverage
    {
        QStringList screens;
        QMap<QString, QString> controls;
    };
    // Walks one screen of the state; failures are appended, screens reached from it too.
    void walkScreen(Held state, const QString &url, int channelView, Coverage *coverage, QStringList *failures,
                    QStringList *reached);

    QVariantList m_factoryConditioning;
    QStringList m_base;
    QStringList m_baseSettings;
    int m_activations = 0;
};

void TestHeldScreens::initTestCase()
{
    // A pressure sensor with its temperature on INA-4 and a converter on IN-1.
    startApplication(R"({"sensors":[{"id":0,"port":0,"part":"TRPA0060","serial":10010}],"converters":["IN-1"]})");
    if (QTest::currentTestFailed())
        return;
    for (int subIndex = 1; subIndex <= 15; ++subIndex)
        m_factoryConditioning << get(0x2175, subIndex);
    m_app->guiManager()->vadcManager()->initVADC();
    connectSensors();
    QTRY_VERIFY_WITH_TIMEOUT(channels()->allChannels().size() >= 3, 60000);
    setUpBase();
    createShell(QStringLiteral("qrc:/qml_src/HeldScreensTest.qml"));
}

void TestHeldScreens::cleanupTestCase()
{
    stopApplication();
}

void TestHeldScreens::setUpBase()
{
    for (int subIndex = 1; subIndex <= 15; ++subIndex)
        writeBase(0x2175, subIndex, m_factoryConditioning.at(subIndex - 1));
    for (int subIndex = 1; subIndex <= 6; ++subIndex)
        writeBase(0x8001, subIndex, qlonglong(0));
    writeBase(0x9000, 1, qlonglong(0));
    // AUX-1 a flow, AUX-2 a rotational speed, the converter a power; with INA-4's pressure and
    // INA-4T's temperature.
    const std::tuple<int, const char *, qlonglong, double> aux[] = {{0x9010, "AUX-1", 4, 60.0},
                                                                   {0x9011, "AUX-2", 6, 3000.0}};
    for (const auto &[index, name, unit, end] : aux) {
        writeBase(index, 1, true);
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                for (AbstractChannel *c : channels()->allChannels())
                    if (c->name() == QLatin1String(name))
                        return true;
                return false;
            }(),
            name, 60000);
        writeBase(index, 7, unit);
        writeBase(index, 3, qlonglong(1));
        writeBase(index, 4, 0.0);
        writeBase(index, 5, end);
        writeBase(index, 2, QString::fromLatin1(name) + QStringLiteral(" Rohr"));
        writeBase(index, 6, QString());
    }
    QTRY_VERIFY_WITH_TIMEOUT(get(0x9040, 1) == QVariant(true), 60000);
    writeBase(0x9040, 2, QStringLiteral("Wandler"));
    writeBase(0x9040, 7, qlonglong(VADCEnums::POWER));
    writeBase(0x9040, 4, 0.0);
    writeBase(0x9040, 5, 50.0);
    writeBase(0x9040, 6, QString());
    writeBase(0x9030, 2, QStringLiteral("Menge"));
    writeBase(0x9030, 3, qlonglong(4));
    writeBase(0x9030, 1, false);
    writeBase(0x9031, 1, false);
    // The data logger's trigger at 40 bar.
    writeLoggerBase(40.0);
}

void TestHeldScreens::init()
{
    QCOMPARE(control()->measurementState(), int(MeasurementEnums::NOT_RUNNING));
    // The recordings and pictures an earlier state saved are deleted as the file manager
    // deletes them: each state's walk finds the same lists, whichever ran before it.
    deleteStoredRecordings();
    if (QTest::currentTestFailed())
        return;
    auto *stored = managers::InternalStorageFileManger::existingInstance();
    while (stored->getNumberOfMediaData() > 0) {
        const QString name = stored->getMediaDataAtIndex(0)->getMediaDataName();
        QVERIFY2(stored->lumitabRequestDeleteFile(managers::AbstractFileManager::MediaFile, name, QString()),
                 qPrintable(name));
    }
    setUpBase();
    m_base.clear();
    QTRY_VERIFY(channels()->activeChannels().size() >= 5);
}

void TestHeldScreens::cleanup()
{
    leave();
}

QList<qreal> TestHeldScreens::viewPositions() const
{
    QList<qreal> out;
    std::function<void(const QQuickItem *)> visit = [&](const QQuickItem *item) {
        if (item->inherits("QQuickFlickable"))
            out << item->property("contentX").toReal() << item->property("contentY").toReal();
        else if (item->inherits("QQuickPathView"))
            out << item->property("offset").toReal();
        for (const QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(m_window->contentItem());
    return out;
}

QString TestHeldScreens::unsettled() const
{
    if (m_loader->property("status").toInt() == 2)
        return QStringLiteral("the shell's loader");
    // A view's delegates beyond its edges are made a few at a time between frames.
    if (const QQmlIncubationController *incubation = m_app->engine()->incubationController())
        if (incubation->incubatingObjectCount() > 0)
            return QStringLiteral("delegates being made");
    // The window's objects and the visual tree (a view's delegates have no object parent).
    QString why;
    QSet<const QObject *> seen;
    std::function<void(const QObject *)> visit = [&](const QObject *o) {
        if (!why.isEmpty() || seen.contains(o))
            return;
        seen.insert(o);
        const auto moving = [&](std::initializer_list<const char *> flags) {
            for (const char *flag : flags)
                if (o->property(flag).toBool())
                    why = o->objectName() + QLatin1Char(' ') + QString::fromLatin1(o->metaObject()->className())
                        + QLatin1Char(' ') + QLatin1String(flag);
        };
        if (o->inherits("QQuickFlickable") || o->inherits("QQuickPathView"))
            moving({"moving", "flicking", "dragging"});
        else if (o->inherits("QQuickLoader") && o->property("status").toInt() == 2)
            why = QStringLiteral("a loader");
        else if (o->inherits("QQuickTransition"))
            moving({"running"});
        else if (o->inherits("QQuickAbstractAnimation") && o->property("loops").toInt() == 1)
            moving({"running"});
        else if (o->inherits("QQuickPopup") && o->property("visible").toBool() != o->property("opened").toBool())
            why = QStringLiteral("a popup opening or closing");
        if (!why.isEmpty())
            return;
        for (const QObject *child : o->children())
            visit(child);
        if (const auto *item = qobject_cast<const QQuickItem *>(o))
            for (const QQuickItem *child : item->childItems())
                visit(child);
    };
    visit(m_window);
    return why;
}

bool TestHeldScreens::closeTimedMessages()
{
    // Over the screen such a message would take the taps of what lies below for as long as the
    // walk happened to take.
    managers::PopUpManager *popUps = m_app->popUpManager();
    bool closed = false;
    while (popUps->showMessage() && !popUps->confirmation() && popUps->shownType() != managers::InProgress) {
        popUps->closePopUpMessage();
        closed = true;
    }
    return closed;
}

void TestHeldScreens::settle()
{
    // Until a whole pass finds every view still and the engine's thread has taken what was sent
    // to it: a control is found, and tapped, where it rests, not on its way there.
    const QString before = shownUrl();
    for (int pass = 0; pass < 100; ++pass) {
        if (!QTest::qWaitFor([this] { return unsettled().isEmpty(); }, 60000)) {
            QFAIL(qPrintable(QStringLiteral("the screens never came to rest: %1 (%2)").arg(unsettled(), shownUrl())));
        }
        if (!m_engineHeld)
            QMetaObject::invokeMethod(engine(), [] {}, Qt::BlockingQueuedConnection);
        const bool closed = closeTimedMessages();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (closed || !unsettled().isEmpty())
            continue;
        // A view moved by a binding or an animation of its own is not "moving": its content
        // must stand where it stood a frame before.
        const QList<qreal> positions = viewPositions();
        QSignalSpy frame(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        if (!frame.wait(30000))
            QFAIL("no frame of the window came");
        if (viewPositions() == positions && unsettled().isEmpty())
            return;
    }
    QFAIL(qPrintable(QStringLiteral("the screens kept moving after %1").arg(before)));
}

bool TestHeldScreens::show(const QString &url, int channelView)
{
    QGuiApplication::inputMethod()->hide();
    if (auto *drawer = m_shell->property("drawer").value<QObject *>())
        QMetaObject::invokeMethod(drawer, "close");
    if (channelView >= 0) {
        QObject *views = m_app->guiManager()->channelsView();
        views->setProperty("channelsViewCurrentIndex", channelView);
        for (const char *flag : {"comboBox4TileChannelView", "comboBox9TileChannelView", "optionListVertical4TileChannelView",
                                 "optionListVertical9TileChannelView", "optionListVerticalReset4TileChannelView",
                                 "optionListVerticalReset9TileChannelView", "optionListVerticalCurveView",
                                 "optionListVerticalResetCurveView"})
            views->setProperty(flag, false);
    }
    m_loader->setProperty("source", QUrl());
    QVariant shown;
    QMetaObject::invokeMethod(m_shell, "show", Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, url));
    settle();
    return shownUrl() == url;
}

QList<Control> TestHeldScreens::controls() const
{
    QList<Control> out;
    const QString screen = QFileInfo(shownUrl()).fileName();
    const QRectF inWindow(0, 0, m_window->width(), m_window->height());
    QQuickItem *keyboard = m_shell->property("inputPanel").value<QQuickItem *>();
    const QQuickItem *messageBar = m_shell->property("popUpBar").value<QQuickItem *>();
    const managers::PopUpManager *popUps = m_app->popUpManager();
    // A control shown in the window: disabled (dimmed) ones too, which a user can tap as well.
    // Not one clipped away by a view around it.
    std::function<void(QQuickItem *, const QString &, const QRectF &)> walk = [&](QQuickItem *item, const QString &at,
                                                                               QRectF visible) {
        // The on-screen keyboard's keys type into a field: the walk types itself.
        if (!item->isVisible() || item->opacity() <= 0.0 || item == keyboard)
            return;
        // A message that closes by itself is the walk's to close (closeTimedMessages).
        if (item == messageBar && !popUps->confirmation() && popUps->shownType() != managers::InProgress)
            return;
        const QSizeF size(item->width(), item->height());
        const QPointF centre = item->mapToScene(QPointF(size.width() / 2, size.height() / 2));
        if (item->clip())
            visible &= item->mapRectToScene(QRectF(QPointF(0, 0), size));
        const bool shown = !size.isEmpty() && visible.contains(centre);
        const auto add = [&](Control::Kind kind, const char *how) {
            out.append({item, screen + QLatin1Char('|') + at + QLatin1Char('|') + QLatin1String(how), kind, 0});
        };
        if (shown) {
            if (item->inherits("QQuickMouseArea")) {
                add(Control::Tap, "tap");
                if (signalConnected(item, "pressAndHold(QQuickMouseEvent*)"))
                    add(Control::LongPress, "hold");
            } else if (item->inherits("QQuickAbstractButton")) {
                add(Control::Tap, "tap");
            } else if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
                       && !item->property("readOnly").toBool()) {
                add(Control::Type, "type");
            } else if (item->inherits("QQuickPathView") && item->property("interactive").toBool()) {
                add(Control::SwipeLeft, "swipe left");
                add(Control::SwipeRight, "swipe right");
            }
        }
        const QList<QQuickItem *> children = item->childItems();
        for (int i = 0; i < children.size(); ++i)
            walk(children.at(i), at + QLatin1Char('/') + childPart(item, children, i), visible);
    };
    walk(m_window->contentItem(), QString(), inWindow);
    // The instrument's keys, and the drawer pulled down from the top edge.
    for (int code : {KeypadsManager::KeyF1, KeypadsManager::KeyF2, KeypadsManager::KeyF3, KeypadsManager::KeyF4})
        out.append({nullptr, screen + QStringLiteral("|key F%1").arg(code - KeypadsManager::KeyF1 + 1), Control::Key, code});
    out.append({m_window->contentItem(), screen + QStringLiteral("|pull the drawer"), Control::Pull, 0});
    return out;
}

QString TestHeldScreens::activate(const Control &c)
{
    ++m_activations;
    // A message that came after the screens settled (a thread's answer) goes as well.
    closeTimedMessages();
    if (c.kind == Control::Key) {
        key(c.code);
        return kActivated;
    }
    // A control's tap can take its own screen away.
    QPointer<QQuickItem> item = c.item;
    if (!item || !item->window() || !item->isVisible())
        return QStringLiteral("gone before its turn");
    QQuickWindow *window = item->window();
    if (c.kind == Control::Pull) {
        // From the top edge down, as a finger pulls the drawer: past its middle, so that it opens
        // however slowly the finger moved.
        QObject *drawer = m_shell->property("drawer").value<QObject *>();
        if (!drawer)
            return QStringLiteral("no drawer");
        QSignalSpy pulled(drawer, SIGNAL(positionChanged()));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 2));
        for (int y = 20; y <= 400; y += 40)
            QTest::mouseMove(window, QPoint(400, y), 10);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400), 10);
        return pulled.count() > 0 ? kActivated : QStringLiteral("the drawer stays shut");
    }
    // Where a press goes that the control does not take, as the window stands before it.
    const bool workable = takesPresses(item);
    const QQuickItem *taker = pressTakerAt(window->contentItem(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    QString coveredBy = QStringLiteral("covered by nothing");
    if (taker) {
        // Named by the nearest item with a name.
        coveredBy = QStringLiteral("covered by ") + itemName(taker);
        for (const QQuickItem *named = taker; named && taker->objectName().isEmpty(); named = named->parentItem())
            if (!named->objectName().isEmpty()) {
                coveredBy += QStringLiteral(" of ") + named->objectName();
                break;
            }
    }
    const auto notTaken = [&]() -> QString {
        return workable ? coveredBy : QStringLiteral("disabled");
    };
    switch (c.kind) {
    case Control::Tap: {
        QSignalSpy pressed(item, SIGNAL(pressedChanged()));
        if (!qmlscreens::tap(item))
            return QStringLiteral("gone before its turn");
        return pressed.count() > 0 ? kActivated : notTaken();
    }
    case Control::LongPress: {
        // A disabled control's press never becomes a long one: its tap is tried as the control's
        // tap.
        if (!workable)
            return QStringLiteral("disabled");
        QSignalSpy pressed(item, SIGNAL(pressedChanged()));
        QSignalSpy held(item, SIGNAL(pressAndHold(QQuickMouseEvent *)));
        qmlscreens::pressAndHold(item, [&] { return held.count() > 0 || pressed.count() == 0; });
        if (pressed.count() == 0)
            return notTaken();
        return held.count() > 0 ? kActivated : QStringLiteral("never held");
    }
    case Control::Type: {
        if (!qmlscreens::tap(item))
            return QStringLiteral("gone before its turn");
        if (!workable)
            return QStringLiteral("disabled");
        if (!item || !item->hasActiveFocus())
            return taker == item ? QStringLiteral("no focus from a tap") : coveredBy;
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_7);
        QTest::keyClick(window, Qt::Key_Return);
        return kActivated;
    }
    case Control::SwipeLeft:
    case Control::SwipeRight: {
        // Over more than half a view: the path snaps to the next however slowly the finger moved.
        QSignalSpy moved(item, SIGNAL(movementStarted()));
        const QPoint centre = qmlscreens::centreOf(item);
        if (centre.isNull())
            return QStringLiteral("gone before its turn");
        const int step = c.kind == Control::SwipeLeft ? -70 : 70;
        const QPoint from = centre - QPoint(step * 7 / 2, 0);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 7; ++i)
            QTest::mouseMove(window, from + QPoint(step * i, 0), 10);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(step * 7, 0), 10);
        return moved.count() > 0 ? kActivated : QStringLiteral("does not move");
    }
    case Control::Key:
    case Control::Pull:
        break;
    }
    return QStringLiteral("no way to work it");
}

QStringList TestHeldScreens::snapshot() const
{
    QStringList out;
    for (const AbstractChannel *c : channels()->allChannels())
        out << channelSnapshot(*c);
    for (int quantity : {2, 3, 4, 6, 9, 10})
        out << QStringLiteral("display unit %1: %2").arg(quantity).arg(UnitManager::globalUnit(quantity));
    const MeasurementDataLogger *logger = control()->dataLogger();
    out << QStringLiteral("method %1").arg(int(control()->activeMeasurement()));
    out << propertiesOf(logger);
    out << logger->triggerChannelId().toString() << QString::number(double(logger->triggerLevel()), 'g', 9);
    GuiManager *gui = m_app->guiManager();
    out << propertiesOf(gui->analogAuxManager(), "AUX") << propertiesOf(gui->calculationChannels(), "calculationChannel");
    const VADCManager *converter = gui->vadcManager();
    out << QStringList{converter->vadcChannelNameAt(0), QString::number(converter->vadcConfiguredSignalAt(0)),
                       QString::number(converter->vadcMinRangeAt(0)), QString::number(converter->vadcMaxRangeAt(0)),
                       QString::number(converter->vadcUnitAt(0)), converter->vadcCustomUnitAt(0)}
               .join(QLatin1Char('|'));
    return out;
}

void TestHeldScreens::enter(Held state)
{
    QVERIFY(show(QStringLiteral("qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"), 1));
    const bool logger = state != Held::StartStop && state != Held::SaveScreen;
    startWithF1(logger, state == Held::SeriesGap);
    if (QTest::currentTestFailed())
        return;
    if (state == Held::LoggerRecording || state == Held::SeriesGap) {
        control()->measurementStartedByTrigger();
        QCOMPARE(control()->measurementState(), int(MeasurementEnums::RUNNING));
    }
    if (state == Held::SaveScreen) {
        key(KeypadsManager::KeyF1);
        settle();
        QVERIFY(control()->recordingWaitsForSave());
        QTRY_VERIFY(shownUrl().endsWith(QLatin1String("SaveMeasurement.qml")));
    }
    if (state == Held::SeriesGap) {
        // The engine is held where it has let go of the saved recording and handed it to the file
        // list, before it announces the save (which starts the next): the series' flag alone
        // holds the configuration meanwhile, and the list shows the recording a user could open.
        holdSeriesGap(&MeasurementManager::populateInternalStorage);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(control()->configurationHeld());
    }
    // What the recording rests on as it was taken; a state entered again compares with the first.
    if (m_base.isEmpty()) {
        m_base = snapshot();
        m_baseSettings = settingsSnapshot();
    }
}

bool TestHeldScreens::stillIn(Held state) const
{
    switch (state) {
    case Held::StartStop:
    case Held::LoggerRecording: return control()->measurementState() == MeasurementEnums::RUNNING;
    case Held::LoggerWaiting: return control()->measurementState() == MeasurementEnums::WAITING_FOR_TRIGGER;
    case Held::SaveScreen: return control()->recordingWaitsForSave();
    case Held::SeriesGap: return m_engineHeld && control()->configurationHeld();
    }
    return false;
}

void TestHeldScreens::leave()
{
    releaseSeriesGap();
    if (QTest::currentTestFailed())
        return;
    endRecording();
    if (QTest::currentTestFailed())
        return;
    m_app->updateManager()->setUpdateFound(false);
    show(QStringLiteral("qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"), 1);
}

void TestHeldScreens::walkScreen(Held state, const QString &url, int channelView, Coverage *coverage,
                                 QStringList *failures, QStringList *reached)
{
    const QString screen = QFileInfo(url).fileName() + (channelView >= 0 ? QStringLiteral(" view %1").arg(channelView) : QString());
    if (!show(url, channelView)) {
        // The gate refuses it while held, or shows another screen in its place (walked as
        // itself): nothing of it to walk, and the coverage says so.
        const QString instead = QFileInfo(shownUrl()).fileName();
        coverage->screens << screen + (instead.isEmpty() ? QStringLiteral(": refused by the shell")
                                                         : QStringLiteral(": the shell shows %1 instead").arg(instead));
        return;
    }
    if (QTest::currentTestFailed())
        return;
    coverage->screens << screen;
    qmlscreens::grab(m_shell, QStringLiteral("heldscreens_%1_%2").arg(int(state)).arg(QFileInfo(url).baseName() + QString::number(channelView)));
    QMap<QString, QString> opener; // control -> the control whose activation showed it
    QMap<QString, QString> outcome; // control -> what became of it on this screen
    QString last;
    const auto renew = [&]() -> bool {
        if (!stillIn(state)) {
            leave();
            enter(state);
            if (QTest::currentTestFailed())
                return false;
        }
        last.clear();
        const bool shown = show(url, channelView);
        if (!shown)
            failures->append(QStringLiteral("%1: not shown again").arg(screen));
        return shown && !QTest::currentTestFailed();
    };
    const auto record = [&](const QString &key, const QString &result) {
        outcome.insert(key, result);
        coverage->controls.insert(screen + QStringLiteral(" > ") + key, result);
    };
    // Every control found gets its outcome; a walk that does not come to an end fails.
    for (int round = 0;; ++round) {
        if (round == 2000) {
            failures->append(QStringLiteral("%1: the walk did not end").arg(screen));
            return;
        }
        const QList<Control> shown = controls();
        for (const Control &c : shown)
            if (!opener.contains(c.key))
                opener.insert(c.key, last);
        const Control *next = nullptr;
        for (const Control &c : shown)
            if (!outcome.contains(c.key)) {
                next = &c;
                break;
            }
        if (!next) {
            // A control seen once but hidden since (a list item after its list closed): shown
            // again through the controls that opened it.
            QString pending;
            for (auto it = opener.cbegin(); it != opener.cend() && pending.isEmpty(); ++it)
                if (!outcome.contains(it.key()))
                    pending = it.key();
            if (pending.isEmpty())
                break;
            QStringList chain;
            for (QString k = opener.value(pending); !k.isEmpty() && !chain.contains(k); k = opener.value(k))
                chain.prepend(k);
            if (!renew())
                return;
            QString failed;
            for (const QString &k : qAsConst(chain)) {
                const QList<Control> now = controls();
                const auto found = std::find_if(now.cbegin(), now.cend(), [&](const Control &c) { return c.key == k; });
                const QString result = found == now.cend() ? QStringLiteral("not found again") : activate(*found);
                if (result != kActivated) {
                    failed = k + QStringLiteral(": ") + result;
                    break;
                }
                settle();
                if (QTest::currentTestFailed())
                    return;
                last = k;
            }
            bool visible = false;
            for (const Control &c : controls())
                visible = visible || c.key == pending;
            if (!visible)
                record(pending, failed.isEmpty() ? QStringLiteral("not shown again by its opener") : QStringLiteral("its opener ") + failed);
            continue;
        }
        const Control c = *next;
        const QString before = shownUrl();
        record(c.key, activate(c));
        settle();
        if (QTest::currentTestFailed())
            return;
        last = c.key;
        const QStringList now = snapshot();
        if (now != m_base) {
            QStringList changed;
            for (int i = 0; i < qMax(now.size(), m_base.size()); ++i)
                if (now.value(i) != m_base.value(i))
                    changed << m_base.value(i) + QStringLiteral(" -> ") + now.value(i);
            failures->append(QStringLiteral("%1: %2 changed %3").arg(screen, c.key, changed.join(QLatin1String("; "))));
            return;
        }
        const QStringList stored = settingsSnapshot();
        if (stored != m_baseSettings) {
            QStringList changed;
            for (const QString &line : stored)
                if (!m_baseSettings.contains(line))
                    changed << line;
            failures->append(QStringLiteral("%1: %2 stored %3").arg(screen, c.key, changed.join(QLatin1String("; "))));
            return;
        }
        const QString after = shownUrl();
        if (after != before && !after.isEmpty()) {
            if (!reached->contains(after) && stillIn(state) && state != Held::SaveScreen && state != Held::SeriesGap) {
                // A screen that leaves the recording's own: its stop key still reaches the stop.
                const int was = control()->measurementState();
                key(KeypadsManager::KeyF1);
                settle();
                if (control()->measurementState() == was)
                    failures->append(QStringLiteral("%1: %2 led to %3, where F1 does not stop").arg(screen, c.key, after));
            }
            if (!reached->contains(after))
                reached->append(after);
            if (!renew())
                return;
        } else if (!stillIn(state)) {
            if (!renew())
                return;
        }
    }
}

void TestHeldScreens::everyControlOfAHeldRecordingsScreens_data()
{
    QTest::addColumn<Held>("state");
    QTest::newRow("start/stop running") << Held::StartStop;
    QTest::newRow("data logger waiting") << Held::LoggerWaiting;
    QTest::newRow("data logger recording") << Held::LoggerRecording;
    QTest::newRow("save screen") << Held::SaveScreen;
    QTest::newRow("between a series' recordings") << Held::SeriesGap;
}

void TestHeldScreens::everyControlOfAHeldRecordingsScreens()
{
    QFETCH(Held, state);
    // An update archive found: its offer is one of the screens a held recording may show.
    const QString folder = QString::fromLatin1(managers::UpdateManager::kUpdateFolder);
    QVERIFY(m_root->writeFile(folder + "firmware_qov_v25.22.00.tar.gz", "archive"));
    QVERIFY(m_root->writeFile(folder + "firmware_qov_v25.22.00.sig", "signature"));
    enter(state);
    if (QTest::currentTestFailed())
        return;
    m_activations = 0;
    const QString views = QStringLiteral("qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml");
    // The file manager is reached through the drawer, where the drawer opens (the walk pulls it).
    QList<QPair<QString, int>> screens = {{views, 0}, {views, 1}, {views, 2},
                                          {QStringLiteral("qrc:/qml_src/Measurement/MeasurementInformation.qml"), -1},
                                          {QStringLiteral("qrc:/qml_src/Template/LoadedStandardTemplateAtStartUp.qml"), -1}};
    if (state == Held::SaveScreen)
        screens.prepend({QStringLiteral("qrc:/qml_src/Measurement/SaveMeasurement.qml"), -1});
    QStringList failures;
    QStringList reached; // in the order the walk came to them
    Coverage coverage;
    for (int i = 0; i < screens.size(); ++i) {
        walkScreen(state, screens.at(i).first, screens.at(i).second, &coverage, &failures, &reached);
        if (QTest::currentTestFailed())
            return;
        // Screens reached by a control are walked as well.
        for (const QString &url : qAsConst(reached)) {
            bool listed = false;
            for (const auto &s : qAsConst(screens))
                listed = listed || s.first == url;
            if (!listed)
                screens.append({url, -1});
        }
    }
    // The firmware offer, as a stick with an archive brings it.
    managers::UpdateManager *update = m_app->updateManager();
    update->findNewestFirmwareFile(folder);
    QVERIFY(update->updateFound());
    walkScreen(state, QStringLiteral("qrc:/qml_src/FirmwareUpdate/FirmwareUpdateScreen.qml"), -1, &coverage, &failures, &reached);
    if (QTest::currentTestFailed())
        return;
    update->setUpdateFound(false);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(snapshot(), m_base);
    QVERIFY(stillIn(state));

    // What this walk covered, as lines of the stored list.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QStringList covered;
    for (const QString &screen : qAsConst(coverage.screens))
        covered << tag + QStringLiteral("\tscreen\t") + screen;
    QMap<QString, int> reasons;
    for (auto it = coverage.controls.cbegin(); it != coverage.controls.cend(); ++it) {
        covered << tag + QStringLiteral("\tcontrol\t") + it.key() + QLatin1Char('\t') + it.value();
        ++reasons[it.value()];
    }
    QStringList summary;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        summary << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    qInfo("%d controls found: %s; %d activations; screens: %s", int(coverage.controls.size()),
          qPrintable(summary.join(QLatin1String(", "))), m_activations, qPrintable(coverage.screens.join(QLatin1String("; "))));
    if (qEnvironmentVariableIsSet("QOVII_HELDSCREENS_COVERAGE_OUT")) {
        // Writes this state's lines to bring the stored list up to date with a changed screen.
        QFile out(qEnvironmentVariable("QOVII_HELDSCREENS_COVERAGE_OUT"));
        QVERIFY(out.open(QIODevice::Append | QIODevice::Text));
        QVERIFY(out.write((covered.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) > 0);
    }
    // Every control the stored list names is found and has the same outcome; a new one is named
    // as well.
    QFile file(QStringLiteral(QOVII_SOURCE_DIR "/tests/maintenance/heldscreens_coverage.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList expected;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(tag + QLatin1Char('\t')))
            expected << line;
    QStringList differences;
    for (const QString &line : qAsConst(expected))
        if (!covered.contains(line))
            differences << QStringLiteral("expected, not covered: ") + line;
    for (const QString &line : qAsConst(covered))
        if (!expected.contains(line))
            differences << QStringLiteral("covered, not expected: ") + line;
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

// A series whose method field is touched in the nine-tile view while a recording of it runs:
// every recording is saved in the series' own names as a data logger's.
void TestHeldScreens::seriesWhoseMethodIsTouchedIsSavedWhole()
{
    // The walk's saves deleted first.
    deleteStoredRecordings();
    if (QTest::currentTestFailed())
        return;
    QueuedSpy saved(engine(), &MeasurementManager::populateInternalStorage);
    QVERIFY(show(QStringLiteral("qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"), 0));
    QVERIFY(set(0x9000, 1, qlonglong(1)));
    QVERIFY(set(0x9002, 10, true));
    key(KeypadsManager::KeyF1);
    settle();
    QCOMPARE(control()->measurementState(), int(MeasurementEnums::WAITING_FOR_TRIGGER));
    MeasurementSettings *c = control();
    for (int recording = 1; recording <= 3; ++recording) {
        c->measurementStartedByTrigger();
        QCOMPARE(c->measurementState(), int(MeasurementEnums::RUNNING));
        // The field, then its list's "Start/Stopp" as a tap on the list would choose it.
        QQuickItem *field = qmlscreens::findVisibleItem(m_shell, QStringLiteral("methodField"));
        QVERIFY(field);
        qmlscreens::tap(field);
        settle();
        m_app->guiManager()->channelsView()->setProperty("comboBox9TileChannelView", true);
        settle();
        QQuickItem *startStop = qmlscreens::findVisibleItem(m_shell, QStringLiteral("methodStartStop"));
        QVERIFY(startStop);
        qmlscreens::tap(startStop);
        settle();
        QCOMPARE(int(c->activeMeasurement()), int(MeasurementEnums::DATALOGGER_MEASUREMENT));
        c->stopMaxTimeElapsed();
        QVERIFY2(settles([&] { return saved.count() == recording && c->measurementState() == MeasurementEnums::WAITING_FOR_TRIGGER; }),
                 qPrintable(QStringLiteral("recording %1: %2 saved, state %3, waits for save %4, pending %5, shown %6")
                                .arg(recording).arg(saved.count()).arg(c->measurementState())
                                .arg(c->recordingWaitsForSave()).arg(engine()->isRecordingPending()).arg(shownUrl())));
    }
    QStringList names;
    for (const QList<QVariant> &path : saved) {
        names << QFileInfo(path.at(0).toString()).completeBaseName();
        // The file format's data logger (start/stop is 1).
        QCOMPARE(storedMethodType(path.at(0).toString()), 2);
    }
    // In an empty folder the series counts from 01 with no suffix.
    QCOMPARE(names, (QStringList{"REC_0001_01", "REC_0001_02", "REC_0001_03"}));
}

int main(int argc, char **argv)
{
    // The on-screen keyboard of the shell, as the program's main sets it up.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_LAYOUT_PATH", "qrc:/KeyboardLayouts");
    TestApp app(argc, argv);
    TestHeldScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_heldscreens.moc"
