#pragma once

#include "Util/Cbor/List.h"
#include "Util/Cbor/Obj.h"
#include "Util/Common/Singleton.h"
#include "Util/Common/TextLine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <variant>

class CM33PersistentSettings;

namespace api {

// Device values exposed to the maintenance server as numbered objects (16-bit index and
// sub-index), each entry of one type (int, text, bool, double) and readable, writable or both.
// The directory keeps no values: every entry reads or writes a value of another part of the
// system, fetched on each access through the application object's getters (the settings store
// and system information through their singletons).
//
// Threads: the maintenance server thread reads and worker threads write. The four operations
// hold the directory's key lock; every accessor runs on the GUI thread as a blocking queued
// call made while that lock is held. The GUI thread itself never calls the four operations, so
// it never waits for the lock.
class MiddlewareObjectDirectory : public QObject, public util::Singleton<MiddlewareObjectDirectory>
{
    Q_OBJECT
    Q_PROPERTY(bool oemSettZyvVisible READ oemSettZyvVisible NOTIFY oemSettZyvVisibleChanged)

public:
    explicit MiddlewareObjectDirectory(QObject *parent = nullptr);
    ~MiddlewareObjectDirectory() override;

    // A new node with the entry's value; empty for an entry that does not exist or is
    // write-only.
    std::shared_ptr<wrapper::Obj> getValue(int index, int subIndex);
    // True when the entry exists, is writable, the node is of the entry's type (an integer is
    // taken for a double), a text fits the entry's screen field on one line, a double is finite,
    // the value is one the entry documents (an option its screen offers) and it was kept;
    // otherwise nothing changed.
    bool setValue(int index, int subIndex, std::shared_ptr<wrapper::Obj> value);
    // Sub-indices 1 to count - 1 of an object with a count entry; empty without one.
    std::shared_ptr<wrapper::List> getRow(int index);
    // Writes the elements to sub-indices 1, 2, ... and stops at the first refused one.
    bool setRow(int index, std::shared_ptr<wrapper::List> row);

    void stopTouchTest();
    // Operating mode 0: the keys act again. A client's service mode ends with its connection.
    void endServiceMode();

    // The conditioning parameter param (0-2) of channel group group (0-4) from the settings
    // store, a text that is no number giving 0; out stays as it was for other groups and params.
    bool getAdcConditioningParam(int group, int param, int &out);

    // The check a property entry makes, on the object's thread, before its setter runs: an enum
    // property takes only its enum's values (as an int), and an object with the invokable
    // "bool acceptsPropertyValue(QString name, QVariant value)" is asked whether it takes the
    // value now.
    static bool propertyTakes(QObject *object, const QByteArray &name, const QVariant &value);

    // The longest row a read builds: longer ones could never be sent in one message.
    static constexpr int kMaxRowLength = 65535;

signals:
    void oemSettZyvVisibleChanged();
    void sigPlaySine();
    void startFirmwareUpdateUSB(bool status);
    void startFirmwareUpdateInternal(bool status);

public slots:
    bool oemSettZyvVisible();

private:
    enum class Type { Int, Text, Bool, Double };
    enum Access { Read = 1, Write = 2, ReadWrite = 3 };
    // Held in the order of Type.
    using Value = std::variant<int, QString, bool, double>;

    struct Entry
    {
        Type type = Type::Int;
        int access = Read;
        std::function<bool(Value *)> read;
        std::function<bool(const Value &)> write;
        bool onGuiThread = true; // false for fixed values, which touch nothing
        // A text written must fit the field of the screen that edits the value (one line).
        int maxTextLength = util::TextLine::kMaxLength;
        // The values the entry documents (the options its screen offers); checked on the
        // calling thread before the write, so it looks at the value only. Empty: any value.
        std::function<bool(const Value &)> accepts;
        // The values the device takes in its present state (an option the screen offers now);
        // checked on the GUI thread in the same call as the write, right before it. A write
        // must never be the check: a setter that adjusts or refuses a value has already
        // stored something. Empty: the state never matters.
        std::function<bool(const Value &)> allows;
        // A value a recording or a waiting trigger rests on: refused while one is held (see
        // directory::measurementHoldsConfiguration), before anything else is looked at.
        bool heldWhileMeasuring = false;
    };
    struct Object
    {
        std::map<int, Entry> entries;
        bool singleValue = false; // one value answering every sub-index
        // Takes every write whatever the sub-index, while reads still go by sub-index.
        std::shared_ptr<Entry> writeAny;
    };

    const Entry *findEntry(int index, int subIndex) const;
    bool readEntry(const Entry &entry, Value *value);
    bool writeEntry(const Entry &entry, const Value &value);

    void addDeviceObjects();
    void addNetworkObjects();
    void addUpdateObjects();
    void addConditioningObjects();
    // Device settings, measurement method and data logger, input configuration (their own file).
    void addSettingsObjects();
    void addMeasurementObjects();
    void addInputObjects();

    // Service, test and reserved objects 0x3000-0x6008, and the channel, battery and
    // co-processor objects 0x9050-0x9090 (MiddlewareObjectDirectoryService.cpp).
    void addServiceObjects();
    void addChannelDescriptionObjects();
    void addReservedObjects();
    void addChannelBatteryCoprocessorObjects();
    // Marks the entries a running recording or a waiting trigger rests on.
    void holdWhileMeasuring();
    static Entry reserved(Type type, int access);
    static Entry persistentWord(quint16 (CM33PersistentSettings::*get)() const,
                                void (CM33PersistentSettings::*set)(const quint16 &));
    // An int entry that takes only the values ok gives true for.
    static Entry limited(Entry entry, std::function<bool(int)> ok);
    // Takes a write only when it equals the value read: for values this directory shows but
    // cannot change, so that a row read and written back still goes through.
    static Entry keepsOnlyItsValue(Entry entry);

    static Entry count(int value);
    static Entry fixed(Type type, Value value);
    static Entry reserved(Type type);
    static Entry readOnly(Type type, std::function<bool(Value *)> read);
    static Entry readWrite(Type type, std::function<bool(Value *)> read,
                           std::function<bool(const Value &)> write);

    // A Qt property of a manager that may be missing, read and written as the screens bind it
    // (the setter runs with its checks, storing and signals) once propertyTakes allowed the
    // value.
    template <class M>
    static Entry property(M *(*manager)(), const QByteArray &name, Type type)
    {
        return propertyEntry([manager]() -> QObject * { return manager(); }, name, type);
    }
    static Entry propertyEntry(std::function<QObject *()> object, const QByteArray &name, Type type);
    template <class M>
    static Entry textProperty(M *(*manager)(), const QByteArray &name, int maxLength)
    {
        Entry entry = property(manager, name, Type::Text);
        entry.maxTextLength = maxLength;
        return entry;
    }

    // An accessor of a manager that may be missing (then the access fails).
    template <class M, class Get>
    static std::function<bool(Value *)> reader(M *(*manager)(), Get get)
    {
        return [manager, get](Value *out) {
            M *m = manager();
            if (!m)
                return false;
            *out = get(*m);
            return true;
        };
    }
    template <class M, class Set>
    static std::function<bool(const Value &)> writer(M *(*manager)(), Set set)
    {
        return [manager, set](const Value &value) {
            M *m = manager();
            return m && set(*m, value);
        };
    }

    static bool toValue(Type type, const std::shared_ptr<wrapper::Obj> &node, Value *value);
    static std::shared_ptr<wrapper::Obj> toNode(const Value &value);

    std::map<int, Object> m_objects;
    bool m_oemSettZyvVisible = false;
};

} // namespace api
