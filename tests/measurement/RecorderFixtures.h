#pragma once

#include "TestDeviceRoot.h"

#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

// A channel of any format that hands its blocks to the recorder the way the real channels do:
// under its own mutex, only while a recorder is attached.
class RecorderTestChannel : public AbstractChannel
{
public:
    RecorderTestChannel(channelFormatType format, channelDataType dataType, int32_t period,
                        const QString &name)
        : AbstractChannel(nullptr, 0, format, dataType, false, nullptr)
    {
        setSamplingPeriod(period);
        setName(name);
        setColour(QStringLiteral("#2f5597"));
        setDescription(name + QStringLiteral(" description"));
        setRangeMin(-1.0);
        setRangeMax(10.0);
        setFullScale(10.0);
    }
    void processSampleBlock(uint64_t, uint32_t, uint16_t, uint16_t, void *) override {}
    void armTrigger(int, float) override {}
    void resetMinMax() override {}
    void setZero() override {}
    void setInputRange(int32_t, int32_t, int32_t) override {}

    MeasurementWriter *recorder() const { return m_recorder; }
    // The trigger as an armed channel fires it after the block that crossed.
    void fire(uint64_t endTime)
    {
        QMutexLocker lock(&m_mutex);
        fireTrigger(endTime);
    }

    // One block of 16-bit words (counts or triplets).
    void push(uint64_t timestamp, const std::vector<int16_t> &words)
    {
        QMutexLocker lock(&m_mutex);
        if (m_recorder)
            m_recorder->addData(timestamp, uuid(), formatType(), dataType(),
                                static_cast<uint32_t>(samplingPeriod()), words.data(), words.size());
    }
    void push(uint64_t timestamp, const std::vector<float> &values)
    {
        QMutexLocker lock(&m_mutex);
        if (m_recorder)
            m_recorder->addData(timestamp, uuid(), formatType(), dataType(),
                                static_cast<uint32_t>(samplingPeriod()), values.data(), values.size());
    }
};

// A writer on a channel list of one INA channel.
struct RecorderRig
{
    managers::ChannelsManager channels;
    RecorderTestChannel ina{AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS,
                            1000, QStringLiteral("INA-1")};
    MeasurementWriter w;
    RecorderRig()
    {
        channels.appendChannel(&ina);
        w.setChannelsManager(&channels);
    }
};

// A start/stop recording request.
inline QVariant startStopRecord()
{
    MeasurementData d;
    d.methodType = 1;
    return d.toVariant();
}

inline QVariant saveInfo(const QString &name, const QString &dir = QStringLiteral("/mnt/mntuser/data/Measurements"))
{
    MeasurementSaveInfo info;
    info.dir = dir;
    info.name = name;
    info.comment = QStringLiteral("first run");
    info.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    info.stop = QDateTime(QDate(2024, 3, 5), QTime(14, 9, 10));
    return info.toVariant();
}

// The save as the engine runs it; true when the family was written.
inline bool saveRecording(MeasurementWriter &w, const QVariant &info)
{
    w.finishPendingStop();
    w.processQueue();
    if (!w.openFiles(info)) {
        w.reset();
        return false;
    }
    w.writeChannelBlocks();
    w.writeSampleBlocks();
    w.writeHeaderBlock(info);
    const bool ok = w.closeFiles(info);
    w.reset();
    return ok;
}

// Reading a saved family back.
namespace recorderfixtures {

using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;
using TextNode = wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>;
using DoubleNode = wrapper::TemplObj<wrapper::CBOR_NODE_DOUBLE, double>;
using BoolNode = wrapper::TemplObj<wrapper::CBOR_NODE_BOOL, bool>;

const QString kDir = QStringLiteral("/mnt/mntuser/data/Measurements");

// What intAt answers for an element that is no integer node (the version block holds a text)
// or is missing: a search skips such blocks, a comparison shows the mismatch.
constexpr long kNotAnInt = std::numeric_limits<long>::min();

inline std::shared_ptr<wrapper::Obj> elementAt(const std::shared_ptr<wrapper::Obj> &block, size_t i,
                                               wrapper::CborNodeCode code)
{
    if (!block || block->getCode() != wrapper::CBOR_NODE_LIST)
        return nullptr;
    const auto &children = std::static_pointer_cast<wrapper::List>(block)->children;
    if (i >= children.size() || !children[i] || children[i]->getCode() != code)
        return nullptr;
    return children[i];
}

inline long intAt(const std::shared_ptr<wrapper::Obj> &block, size_t i)
{
    const auto node = elementAt(block, i, wrapper::CBOR_NODE_INT);
    return node ? std::static_pointer_cast<IntNode>(node)->value : kNotAnInt;
}

// A null text for an element that is no text node.
inline QString textAt(const std::shared_ptr<wrapper::Obj> &block, size_t i)
{
    const auto node = elementAt(block, i, wrapper::CBOR_NODE_STRING);
    return node ? QString::fromStdString(std::static_pointer_cast<TextNode>(node)->value) : QString();
}

inline std::shared_ptr<wrapper::Map> mapAt(const std::shared_ptr<wrapper::Obj> &block, size_t i)
{
    auto list = std::static_pointer_cast<wrapper::List>(block);
    return std::static_pointer_cast<wrapper::Map>(list->children.at(i));
}

inline long intOf(const std::shared_ptr<wrapper::Map> &map, const char *key)
{
    return std::static_pointer_cast<IntNode>(map->entries.at(key))->value;
}

inline QString textOf(const std::shared_ptr<wrapper::Map> &map, const char *key)
{
    return QString::fromStdString(std::static_pointer_cast<TextNode>(map->entries.at(key))->value);
}

inline double doubleOf(const std::shared_ptr<wrapper::Map> &map, const char *key)
{
    return std::static_pointer_cast<DoubleNode>(map->entries.at(key))->value;
}

inline bool boolOf(const std::shared_ptr<wrapper::Map> &map, const char *key)
{
    return std::static_pointer_cast<BoolNode>(map->entries.at(key))->value;
}

struct Decoded
{
    std::vector<MeasurementIndexFile::Entry> dataEntries, previewEntries;
    std::vector<std::shared_ptr<wrapper::Obj>> data, preview;
    QString id;
    bool ok = false;
};

inline Decoded decodeFamily(const TestDeviceRoot &root, const QString &dir, const QString &name)
{
    Decoded d;
    const QString base = root.path(dir + QLatin1Char('/') + name + QStringLiteral(".dwco"));
    QString previewId;
    d.ok = MeasurementIndexFile::read(base + ".index", d.id, d.dataEntries)
           && MeasurementIndexFile::read(base + ".preview.index", previewId, d.previewEntries)
           && previewId == d.id
           && MeasurementDataFile::readBlocks(base, d.dataEntries, d.data)
           && MeasurementDataFile::readBlocks(base + ".preview", d.previewEntries, d.preview);
    return d;
}

// Current values of points [from, from + n) of an int16 buffer.
inline std::vector<int> currents(const RecorderChannelBuffer &b, int from, int n)
{
    std::vector<int> out;
    for (int i = from; i < from + n; ++i)
        out.push_back(b.points<int16_t>().current[size_t(i)]);
    return out;
}

// A device root with the factory settings loaded and the internal measurements folder; null
// when it cannot be set up.
inline std::unique_ptr<TestDeviceRoot> settingsRoot()
{
    std::unique_ptr<TestDeviceRoot> root(new TestDeviceRoot);
    QDir().mkpath(root->path(kDir));
    delete managers::PersistentSettings::existingInstance();
    delete managers::DeviceInformationHandle::existingInstance();
    if (!root->installData("PersistentSettings.json", "/mnt/mntuser/config/PersistentSettings.json"))
        return nullptr;
    managers::DeviceInformationHandle::getInstance();
    managers::PersistentSettings::getInstance()->init();
    return root;
}

// The four files of a saved family by extension.
using FamilyBytes = QMap<QString, QByteArray>;

// Records the measurement recorded with the given counts and saved as name; its files are taken
// out of the folder and handed back.
inline FamilyBytes recordAndTake(const TestDeviceRoot &root, const QString &name, const std::vector<int16_t> &counts)
{
    RecorderRig rig;
    if (!rig.w.start(startStopRecord()))
        return {};
    rig.ina.push(uint64_t(rig.w.referenceStart()), counts);
    rig.w.processQueue();
    rig.w.stopRecording();
    if (!saveRecording(rig.w, saveInfo(name)))
        return {};
    FamilyBytes bytes;
    for (const char *ext : {MeasurementDataFile::kDataExtension, MeasurementDataFile::kDataIndexExtension,
                            MeasurementDataFile::kPreviewExtension, MeasurementDataFile::kPreviewIndexExtension}) {
        const QString file = kDir + "/" + name + "." + QLatin1String(ext);
        bytes[QLatin1String(ext)] = root.readFile(file);
        QFile::remove(root.path(file));
    }
    return bytes;
}

// A fake monotonic clock the writer and the blocks share.
struct FakeClock
{
    std::shared_ptr<std::atomic<int64_t>> t = std::make_shared<std::atomic<int64_t>>(5000000000);
    MeasurementWriter::Clock fn() const
    {
        auto p = t;
        return [p] { return p->load(); };
    }
    void advance(int64_t us) { t->fetch_add(us); }
};

// The one-channel rig on a fake clock.
struct ClockedRig : RecorderRig
{
    FakeClock clock;
    ClockedRig() { w.setClock(clock.fn()); }
};

} // namespace recorderfixtures
