#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QQmlEngine;

namespace managers {

class ChannelsManager;

// End-to-end tests drive the running program through a QML file of their own, as a screen would
// (QOVII_TEST_QML). The file sees the engine's context properties and, as "testHook", this
// object: it fills input records from the channel list, turns plain objects into the records
// the configuration signals carry (QML cannot build them), and reports on the trace.
// Lives on the GUI thread only.
class TestQmlHook : public QObject
{
    Q_OBJECT
public:
    using TraceSink = std::function<void(const QString &)>;

    TestQmlHook(QQmlEngine *engine, ChannelsManager *channels, TraceSink trace,
                QObject *parent = nullptr);

    // Creates the file's root object; reports "test-qml loaded" or "test-qml error ...".
    bool load(const QString &path);

    // The input record (CalcInputChannel fields) of the listed channel with that name, with
    // "id" as text; empty when there is none.
    Q_INVOKABLE QVariantMap calcInput(const QString &channelName) const;
    // A CalcChannelMetaData record from an object with the record's field names ("inputs" a
    // list of input objects as calcInput gives them); fields left out keep their defaults.
    Q_INVOKABLE QVariant calcChannelRecord(const QVariantMap &fields) const;
    // An AuxChanelDataItem record from an object with the record's field names; fields left out
    // keep their defaults (the signal type also sets its electrical span).
    Q_INVOKABLE QVariant auxChannelRecord(const QVariantMap &fields) const;
    Q_INVOKABLE void trace(const QString &text) const;
    // Reports a stick mounted at (or removed from) /media/usb0p0, as the stick handling does.
    Q_INVOKABLE void setUsbConnected(bool connected) const;
    // Saves a picture of a window (a QML Window) as PNG; false when that failed.
    Q_INVOKABLE bool grabWindow(QObject *window, const QString &path) const;
    // The item of the main window with that object name (a shown one before a hidden one), or
    // null.
    Q_INVOKABLE QObject *item(const QString &objectName) const;
    // Saves what the main window shows as a PNG at that device path; false when nothing could
    // be grabbed or written.
    Q_INVOKABLE bool grab(const QString &path) const;
    // The program's main window (null before it is loaded).
    Q_INVOKABLE QObject *mainWindow() const;
    // Presses and releases at the middle of an item of the main window, as a finger on the
    // screen arrives; false when the item is not shown there.
    Q_INVOKABLE bool tap(QObject *item) const;
    // The two halves of a tap, for a finger held on an item until the screen reacts (a long
    // press).
    Q_INVOKABLE bool press(QObject *item) const;
    Q_INVOKABLE bool release(QObject *item) const;
    // A finger drawn across the main window from one point to another in small steps (the
    // drawer pulled from the top edge); false without a main window.
    Q_INVOKABLE bool drag(qreal fromX, qreal fromY, qreal toX, qreal toY) const;
    // Types the text into the item that has the main window's focus, one key press and release
    // per character, as a keyboard does; false without a main window.
    Q_INVOKABLE bool type(const QString &text) const;

    // Drive the recorder on its own thread in the engine's order: a start/stop recording of the
    // active channels, then stop and save into the internal measurements folder under name.
    Q_INVOKABLE bool recorderStart();
    Q_INVOKABLE bool recorderStopAndSave(const QString &name);
    // The fewest points a channel of the running start/stop or data-logger recording holds so
    // far (0 without one), a start/stop recording's leading gaps left out: a test waits for a recording to hold enough, however slowly the
    // sensors' blocks come in.
    Q_INVOKABLE int recordedPoints() const;
    // Reads a saved family back (device path of its data file) and describes it as
    // "blocks=N preview=N channels=N points=N checksum=ok|bad" ("unreadable" when it cannot).
    Q_INVOKABLE QString describeMeasurement(const QString &dataPath) const;

    // Every channel of the list of all channels in order, as "name|description|colour|on|listed"
    // (on: the channel-active flag; listed: in the list of active channels).
    Q_INVOKABLE QStringList channelList() const;
    // Changes a listed channel as the channel edit page would: "description", "colour",
    // "active" (also in or out of the active list) and "position" in the list of all channels.
    Q_INVOKABLE bool editChannel(const QString &name, const QVariantMap &changes) const;
    // Opens the template file at that device path as the template lists open their entries.
    Q_INVOKABLE bool openTemplate(const QString &path);

private:
    QQmlEngine *m_engine;
    ChannelsManager *m_channels;
    TraceSink m_trace;
    QObject *m_root = nullptr;
};

} // namespace managers
