#pragma once

#include "TestDeviceRoot.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/TemplObj.h"

#include "app/QtApplicationManager.h"
#include "app/StartUpManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "measurement/MeasurementChannelDescription.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "platform/SystemCommandRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMetaProperty>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <atomic>
#include <memory>
#include <thread>

// Value nodes of the maintenance protocol as plain Qt values, and the application with its
// object directory, for the maintenance tests.
namespace maintenancetest {

// A signal of an object on another thread, recorded on the test's thread: a QSignalSpy appends on
// the emitting thread, where the test's reads race with it.
class QueuedSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template<typename Sender, typename... Args>
    QueuedSpy(Sender *sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(sender, signal, this,
                         [this](Args... args) { append(QList<QVariant>{QVariant::fromValue(args)...}); },
                         Qt::QueuedConnection);
    }
};

using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;
using TextNode = wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>;
using BoolNode = wrapper::TemplObj<wrapper::CBOR_NODE_BOOL, bool>;
using DoubleNode = wrapper::TemplObj<wrapper::CBOR_NODE_DOUBLE, double>;

// A node from a test value: qlonglong, QString, bool or double; an invalid QVariant gives none.
inline std::shared_ptr<wrapper::Obj> node(const QVariant &v)
{
    switch (int(v.type())) {
    case QVariant::LongLong: return std::make_shared<IntNode>(long(v.toLongLong()));
    case QVariant::String: return std::make_shared<TextNode>(v.toString().toStdString());
    case QVariant::Bool: return std::make_shared<BoolNode>(v.toBool());
    case QVariant::Double: return std::make_shared<DoubleNode>(v.toDouble());
    default: return nullptr;
    }
}

// A node as a plain value: lists as QVariantList, byte strings as QByteArray; none as invalid.
inline QVariant value(const std::shared_ptr<wrapper::Obj> &n)
{
    if (!n)
        return {};
    switch (n->getCode()) {
    case wrapper::CBOR_NODE_INT: return qlonglong(static_cast<IntNode &>(*n).value);
    case wrapper::CBOR_NODE_STRING: return QString::fromStdString(static_cast<TextNode &>(*n).value);
    case wrapper::CBOR_NODE_BOOL: return static_cast<BoolNode &>(*n).value;
    case wrapper::CBOR_NODE_DOUBLE: return static_cast<DoubleNode &>(*n).value;
    case wrapper::CBOR_NODE_DATA: {
        const auto &bytes = static_cast<wrapper::Data &>(*n).bytes;
        return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
    }
    case wrapper::CBOR_NODE_LIST: {
        QVariantList out;
        for (const auto &child : static_cast<wrapper::List &>(*n).children)
            out << value(child);
        return out;
    }
    default: return QStringLiteral("unexpected node");
    }
}

// Runs work on a thread of its own, as the maintenance server does, while this (GUI) thread
// keeps serving the calls the directory hands it.
template <typename F>
auto offGuiThread(F work) -> decltype(work())
{
    std::atomic<bool> done{false};
    decltype(work()) result{};
    std::thread worker([&] {
        result = work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    return result;
}

// A read and a write of an entry from another thread, as the maintenance server makes them.
inline QVariant readEntry(api::MiddlewareObjectDirectory *directory, int index, int subIndex)
{
    return value(offGuiThread([&] { return directory->getValue(index, subIndex); }));
}

inline bool writeEntry(api::MiddlewareObjectDirectory *directory, int index, int subIndex, const QVariant &v)
{
    return offGuiThread([&] { return directory->setValue(index, subIndex, node(v)); });
}

// The application object through its pre-GUI step on a device root with the factory settings,
// system programs simulated, and the object directory as its child, as the start-up builds them;
// with fresh, on a root that holds nothing else (the program makes even the mount point of the
// user partition). Null when a step fails.
inline api::MiddlewareObjectDirectory *startDirectory(const TestDeviceRoot &root, bool fresh = false)
{
    if (!fresh)
        QDir().mkpath(root.path(QStringLiteral("/mnt/mntuser")));
    if (!root.installData(QStringLiteral("PersistentSettings.json"),
                          QStringLiteral("/opt/QOVII_Linux_App/bin/PersistentSettings.json")))
        return nullptr;
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    managers::QtApplicationManager *app = managers::QtApplicationManager::fromObject();
    if (!app || app->createEngine() != 0 || app->init() != 0)
        return nullptr;
    delete app->startUpManager(); // its ticker would run the pre-GUI step a second time
    app->initApplicationClassesPreGui();
    api::MiddlewareObjectDirectory *directory = api::MiddlewareObjectDirectory::getInstance();
    directory->setParent(app);
    return directory;
}

// Every file the settings live in (settings store, co-processor block, input lists), by path.
// The message log records what the screen was told (a refused CALC switch), no setting.
inline QMap<QString, QByteArray> storedSettingsFiles(const TestDeviceRoot &root)
{
    QMap<QString, QByteArray> files;
    for (const QString folder : {QStringLiteral("/mnt/mntuser"), QStringLiteral("/cm33_fw")}) {
        QDirIterator it(root.path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (it.filePath().contains(QStringLiteral("/MessageLog/")))
                continue;
            files[it.filePath()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        }
    }
    return files;
}

// Waits (bounded only against a hung program) for what the other threads were sent to be taken,
// serving this thread's events meanwhile.
template <class Condition>
bool settles(Condition condition)
{
    QDeadlineTimer limit(60000);
    while (!condition() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::yieldCurrentThread();
    }
    return condition();
}

// A property list of an object as "name=value" texts.
inline QStringList propertiesOf(const QObject *object, const char *prefix = "")
{
    QStringList out;
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (QByteArray(property.name()).startsWith(prefix))
            out << QStringLiteral("%1=%2").arg(QLatin1String(property.name()), property.read(object).toString());
    }
    return out;
}

// What a saved recording would say of a channel (the writer takes it at the save), and for an
// AUX input how its counts are formed from what it measures.
inline QStringList channelSnapshot(const AbstractChannel &c)
{
    const MeasurementChannelDescription d = MeasurementChannelDescription::of(c);
    QStringList out{QStringList{c.uuid().toString(), d.name, d.description, d.unit, d.colour,
                                QString::number(d.quantity), QString::number(d.unitType),
                                QString::number(d.currentUnitType), QString::number(d.formatType),
                                QString::number(d.decimalPlaces), QString::number(d.minRange, 'g', 17),
                                QString::number(d.maxRange, 'g', 17), QString::number(d.fullScale, 'g', 17),
                                QString::number(d.offset, 'g', 17), QString::number(d.samplingPeriod, 'g', 17),
                                QString::number(c.isIoEnabled())}
                        .join(QLatin1Char('|'))};
    if (const auto *aux = qobject_cast<const ChannelAnalogAux *>(&c)) {
        const AnalogScaling &s = aux->scaling();
        out << QStringLiteral("%1 scaling %2 %3 %4 %5 %6").arg(d.name).arg(s.inputMin).arg(s.inputMax)
                   .arg(s.conditioning0).arg(s.conditioning1).arg(s.conditioning2);
    }
    if (const auto *analog = qobject_cast<const ChannelAnalog *>(&c)) {
        const AnalogScaling &s = analog->scaling();
        out << QStringLiteral("%1 scaling %2 %3 %4").arg(d.name).arg(s.conditioning0).arg(s.conditioning1)
                   .arg(s.conditioning2);
    }
    return out;
}

// A setting of the base a test starts from, written only where it differs.
inline void writeBase(api::MiddlewareObjectDirectory *directory, int index, int subIndex, const QVariant &v)
{
    if (value(directory->getValue(index, subIndex)) == v)
        return;
    QVERIFY2(directory->setValue(index, subIndex, node(v)),
             qPrintable(QStringLiteral("base %1/%2 = %3").arg(index, 0, 16).arg(subIndex).arg(v.toString())));
}

// Data logger at 1 s for 1 min, a single recording (no series) named name, its trigger at
// triggerLevel rising on channel (in bar).
inline void writeLoggerBase(api::MiddlewareObjectDirectory *directory, const QString &channel, double triggerLevel,
                            const QString &name)
{
    writeBase(directory, 0x9002, 10, false);
    writeBase(directory, 0x9002, 4, qlonglong(0));
    writeBase(directory, 0x9002, 1, qlonglong(6));
    writeBase(directory, 0x9002, 2, qlonglong(2));
    writeBase(directory, 0x9002, 3, true);
    writeBase(directory, 0x9002, 6, channel);
    writeBase(directory, 0x9002, 7, QStringLiteral("bar"));
    writeBase(directory, 0x9002, 5, triggerLevel);
    writeBase(directory, 0x9002, 8, qlonglong(0));
    writeBase(directory, 0x9002, 9, false);
    writeBase(directory, 0x9002, 11, name);
}

} // namespace maintenancetest
