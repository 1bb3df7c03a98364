#pragma once

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "measurement/CborNodes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Hand-made measurement files: blocks built node by node, so a test can leave out or bend
// exactly what it is about.
namespace storedfamily {

using Node = std::shared_ptr<wrapper::Obj>;
using MapNode = std::shared_ptr<wrapper::Map>;

inline QByteArray cbor(const Node &node)
{
    uint8_t *buffer = nullptr;
    const uint32_t n = wrapper::encodeCbor(node, &buffer);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), int(n));
    delete[] buffer;
    return bytes;
}

inline Node list(std::vector<Node> children) { return std::make_shared<wrapper::List>(std::move(children)); }
inline Node i(int64_t v) { return cbornodes::intNode(v); }
inline Node d(double v) { return cbornodes::doubleNode(v); }
inline Node t(const QString &v) { return cbornodes::textNode(v); }
inline Node b(bool v) { return cbornodes::boolNode(v); }

inline QByteArray version() { return cbor(list({t("0.1.0")})); }
inline QByteArray checksum() { return cbor(list({i(1), i(0x12345678)})); }

// The channel map the writer stores, for a channel named name with the given range.
inline MapNode channelMap(const QString &name, int quantity = 1, double minRange = -1, double maxRange = 10,
                          const QString &customUnit = QStringLiteral("bar"))
{
    auto m = std::make_shared<wrapper::Map>();
    m->entries["active"] = b(true);
    m->entries["color"] = t("#2f5597");
    m->entries["currentUnitType"] = i(0);
    m->entries["customUnit"] = t(customUnit);
    m->entries["decimalPlaces"] = i(2);
    m->entries["description"] = t(name + " description");
    m->entries["fullScale"] = d(maxRange);
    m->entries["maxRange"] = d(maxRange);
    m->entries["minRange"] = d(minRange);
    m->entries["name"] = t(name);
    m->entries["offset"] = d(0);
    m->entries["quantity"] = i(quantity);
    m->entries["samplingPeriod"] = d(1000.0);
    m->entries["type"] = i(0);
    m->entries["unitType"] = i(0);
    return m;
}
inline QByteArray channel(int index, const MapNode &map) { return cbor(list({i(3), i(index), map})); }

inline QByteArray samples(int channel, int64_t offset, int64_t period, int flags, const QByteArray &bytes)
{
    auto data = std::make_shared<wrapper::Data>(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                uint32_t(bytes.size()));
    return cbor(list({i(4), i(channel), i(offset), i(period), i(flags), data}));
}

inline QByteArray counts(const std::vector<int16_t> &values)
{
    QByteArray out;
    for (int16_t v : values) {
        out.append(char(uint16_t(v) & 0xFF));
        out.append(char(uint16_t(v) >> 8));
    }
    return out;
}
inline QByteArray floats(const std::vector<float> &values)
{
    QByteArray out;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int k = 0; k < 4; ++k)
            out.append(char((bits >> (8 * k)) & 0xFF));
    }
    return out;
}

// A header map of the kind method (1 start/stop, 2 data logger) with its parameters.
inline MapNode headerMap(int method, const MapNode &parameters)
{
    auto m = std::make_shared<wrapper::Map>();
    m->entries["comment"] = t("a comment");
    m->entries["duration"] = i(5000000);
    m->entries["methodType"] = i(method);
    m->entries["name"] = t("M");
    m->entries["parameters"] = parameters ? Node(parameters) : Node(std::make_shared<wrapper::Map>());
    m->entries["startMeasDateTime"] = t("01.02.2026 10:11:12");
    m->entries["stopMeasDateTime"] = t("01.02.2026 10:11:17");
    return m;
}
inline MapNode dataLoggerParameters(bool trigger)
{
    auto p = std::make_shared<wrapper::Map>();
    p->entries["autoRepeat"] = b(true);
    p->entries["recordMinMax"] = b(false);
    p->entries["storageInterval"] = i(1000000);
    p->entries["storageTime"] = i(600000000);
    p->entries["triggerEnable"] = b(trigger);
    p->entries["useRingMemory"] = b(true);
    if (trigger) {
        p->entries["pretriggerTime"] = i(30000000);
        p->entries["triggerChannelLevel"] = d(2.5);
        p->entries["triggerChannelName"] = t("INA-1");
        p->entries["triggerChannelUnit"] = t("bar");
    }
    return p;
}
inline QByteArray header(const Node &map) { return cbor(list({i(2), map})); }

struct Pair
{
    uint32_t offset;
    uint32_t length;
};

// Pairs over blocks laid one after the other.
inline std::vector<Pair> pairsOf(const QList<QByteArray> &blocks)
{
    std::vector<Pair> pairs;
    uint32_t offset = 0;
    for (const QByteArray &block : blocks) {
        pairs.push_back({offset, uint32_t(block.size())});
        offset += uint32_t(block.size());
    }
    return pairs;
}

inline QByteArray index(const std::vector<Pair> &pairs)
{
    QByteArray out("ocwd");
    out.append(QByteArray(36, 'a'));
    for (const Pair &p : pairs) {
        for (uint32_t v : {p.offset, p.length})
            for (int k = 0; k < 4; ++k)
                out.append(char((v >> (8 * k)) & 0xFF));
    }
    return out;
}

// A start/stop data file of channels A, B and C: channel k holds the single values 10k + 1 and
// 10k + 2 at 0 and 1 ms, except the channels in silent, which are listed without values.
inline QList<QByteArray> threeChannelsWithSilent(const QList<int> &silent)
{
    QList<QByteArray> blocks{version(), channel(0, channelMap("A")), channel(1, channelMap("B")),
                             channel(2, channelMap("C"))};
    for (int k = 0; k < 3; ++k) {
        if (!silent.contains(k))
            blocks << samples(k, 0, 1000, 9, floats({float(10 * k + 1), float(10 * k + 2)}));
    }
    blocks << header(headerMap(1, nullptr)) << checksum();
    return blocks;
}

// Where a channel listed without values stands: first, in the middle, last, or every one.
inline void addSilentChannelRows()
{
    QTest::addColumn<QList<int>>("silent");
    QTest::newRow("first") << QList<int>{0};
    QTest::newRow("middle") << QList<int>{1};
    QTest::newRow("last") << QList<int>{2};
    QTest::newRow("every one") << QList<int>{0, 1, 2};
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The data file and its index (extensions "dwco" and "dwco.index"), or the preview pair.
inline bool writeData(const QString &folder, const QString &name, const QList<QByteArray> &blocks,
                      bool preview = false, const std::vector<Pair> *pairs = nullptr)
{
    const QString base = folder + "/" + name + (preview ? ".dwco.preview" : ".dwco");
    return writeFile(base, blocks.join()) && writeFile(base + ".index", index(pairs ? *pairs : pairsOf(blocks)));
}

// All four files: the preview holds the blocks that are not sample blocks.
inline bool writeFamily(const QString &folder, const QString &name, const QList<QByteArray> &dataBlocks,
                        const QList<QByteArray> &previewBlocks)
{
    return writeData(folder, name, dataBlocks) && writeData(folder, name, previewBlocks, true);
}

// Copies the four files of the recording in tests/measurement/fixtures/<fixture> into folder.
inline bool copyFixtureRecording(const QString &fixture, const QString &folder)
{
    const QDir dir(QStringLiteral(QOVII_SOURCE_DIR "/tests/measurement/fixtures/") + fixture);
    const QStringList files = dir.entryList(QDir::Files);
    if (files.size() != 4 || !QDir().mkpath(folder))
        return false;
    for (const QString &file : files) {
        QFile::remove(folder + "/" + file);
        if (!QFile::copy(dir.filePath(file), folder + "/" + file))
            return false;
    }
    return true;
}

// A start/stop recording made on the twin (tests/measurement/fixtures/viewer-shift): every channel
// begins with gap points, 319 of them, CAN-2 309. Copies its files into folder.
inline QString shiftedRecordingName() { return QStringLiteral("REC_261214_164731"); }
inline bool copyShiftedRecording(const QString &folder) { return copyFixtureRecording("viewer-shift", folder); }

// A start/stop recording of the twin's INA-4 sensor (pressure INA-4, temperature INA-4T) during
// which a CAN sensor (CAN-4, a frequency) was plugged, saved by a program that listed such a
// channel without any values (tests/measurement/fixtures/empty-channel): channels 0 and 1 with
// their values, channel 2 CAN-4 with none. Such files are on users' sticks.
inline QString emptyChannelRecordingName() { return QStringLiteral("REC_261214_224449"); }
inline bool copyEmptyChannelRecording(const QString &folder) { return copyFixtureRecording("empty-channel", folder); }

} // namespace storedfamily
