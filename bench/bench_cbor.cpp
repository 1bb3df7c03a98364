// The blocks the recorder writes besides the samples (version, a channel block per channel,
// header, checksum), encoded by the writer as it saves, beside bare TinyCBOR writing the same
// items from the same fields into one buffer. Then a measurement-file-sized document through
// the node tree and with bare TinyCBOR, both ways, for the readers.
#include "BenchRatio.h"
#include "measurement/MeasurementChannelDescription.h"
#include "measurement/MeasurementData.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementWriter.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/TemplObj.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>
#include <cbor.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;

// One block of one channel: identity, time stamp, the raw samples and a few per-block counts.
struct Block
{
    // The four integers come first in both encoders and in rawDecode, in this order. CBOR carries
    // no field names here, so moving one means changing makeTree, rawEncode and rawDecode
    // together.
    long sensorId;
    long channelIndex;
    long timeMicros;
    long dataType;
    // Raw bytes, two per sample with the low byte first, so a block of 100 samples holds 200 bytes
    // and travels as one CBOR byte string instead of 100 separate integers.
    std::vector<uint8_t> samples;
    // Encoded as a nested array with one integer item per entry, which is what gives the document
    // many small nodes beside the one large byte string.
    std::vector<long> counts;
};

// With these sizes a block takes at most 276 bytes: 13 for its array head and four integers, 202
// for the samples, 61 for the counts. 215 blocks and a two-byte outer head make at most 59342
// bytes, which must fit in kCborEncodeBufferSize or encodedDocument() throws.
constexpr int kBlocks = 215;
constexpr int kSamplesPerBlock = 100; // 16-bit counts
constexpr int kCountsPerBlock = 20;

// Builds the same blocks on every run, because the noise starts from a fixed seed. Figures from
// different runs therefore describe the same document.
std::vector<Block> makeBlocks()
{
    std::vector<Block> blocks;
    uint32_t noise = 12345;
    for (int b = 0; b < kBlocks; ++b) {
        // The ids cycle and the time advances by 10000 per block: block 7 gets sensor 3, channel 1
        // and a time 70000 after the first. The time exceeds 32 bits, so CBOR needs nine bytes for
        // it.
        Block block{b % 4, b % 2, 1700000000000000L + b * 10000L, 0, {}, {}};
        for (int s = 0; s < kSamplesPerBlock; ++s) {
            // A linear congruential step; the unsigned arithmetic wraps modulo 2^32 by definition.
            // Only the upper 16 bits are used below, since the low bits of such a generator repeat
            // in short cycles.
            noise = noise * 1103515245u + 12345u;
            // The remainder lies in 0..40000, so the count lies in -20000..20000 and fits int16_t.
            // The first step gives 54236 in the upper half, 14235 after the remainder and -5765 as
            // count, stored as the bytes 7B E9.
            const int16_t count = int16_t(int(noise >> 16) % 40001 - 20000);
            block.samples.push_back(uint8_t(count & 0xFF));
            block.samples.push_back(uint8_t((count >> 8) & 0xFF));
        }
        for (int c = 0; c < kCountsPerBlock; ++c) {
            noise = noise * 1103515245u + 12345u;
            block.counts.push_back(long(noise >> 16) % 40001 - 20000);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Mirrors rawEncode item for item: an outer list of six-item lists, the last item being a list
// itself. BM_TreeEncode compares only the encoded length with the bare document, so a swap of two
// equally long fields here would go unnoticed.
std::shared_ptr<wrapper::Obj> makeTree(const std::vector<Block> &blocks)
{
    auto root = std::make_shared<wrapper::List>();
    for (const Block &block : blocks) {
        auto node = std::make_shared<wrapper::List>();
        node->add(std::make_shared<IntNode>(block.sensorId));
        node->add(std::make_shared<IntNode>(block.channelIndex));
        node->add(std::make_shared<IntNode>(block.timeMicros));
        node->add(std::make_shared<IntNode>(block.dataType));
        node->add(std::make_shared<wrapper::Data>(block.samples.data(), uint32_t(block.samples.size())));
        auto counts = std::make_shared<wrapper::List>();
        for (long c : block.counts)
            counts->add(std::make_shared<IntNode>(c));
        node->add(counts);
        root->add(node);
    }
    return root;
}

// Returns the number of bytes written, or 0 on any error. The two cannot be confused, because even
// an empty list of blocks encodes to one byte.
size_t rawEncode(const std::vector<Block> &blocks, uint8_t *buffer, size_t size)
{
    CborEncoder encoder, list, block, counts;
    cbor_encoder_init(&encoder, buffer, size, 0);
    // Errors are gathered with OR, so one failed call keeps err non-zero to the end. The combined
    // value only tells failure from success; it is no longer a particular CborError code.
    CborError err = cbor_encoder_create_array(&encoder, &list, blocks.size());
    for (const Block &b : blocks) {
        // The 6 is a promise of exactly six items: four integers, the byte string and the counts
        // array. TinyCBOR reports a mismatch when the container is closed, so a new field in Block
        // must raise it.
        err = CborError(err | cbor_encoder_create_array(&list, &block, 6));
        err = CborError(err | cbor_encode_int(&block, b.sensorId));
        err = CborError(err | cbor_encode_int(&block, b.channelIndex));
        err = CborError(err | cbor_encode_int(&block, b.timeMicros));
        err = CborError(err | cbor_encode_int(&block, b.dataType));
        err = CborError(err | cbor_encode_byte_string(&block, b.samples.data(), b.samples.size()));
        err = CborError(err | cbor_encoder_create_array(&block, &counts, b.counts.size()));
        for (long c : b.counts)
            err = CborError(err | cbor_encode_int(&counts, c));
        // Closing hands the write position back to the parent encoder. Nothing may be written
        // through the parent while its child is open, hence counts closes before block, and block
        // before list.
        err = CborError(err | cbor_encoder_close_container(&block, &counts));
        err = CborError(err | cbor_encoder_close_container(&list, &block));
    }
    err = CborError(err | cbor_encoder_close_container(&encoder, &list));
    return err ? 0 : cbor_encoder_get_buffer_size(&encoder, buffer);
}

// Reads one integer and moves the iterator past it. CborError is zero on success, so a non-zero
// result of either call means failure; *out is written only once all three steps have succeeded.
bool rawInt(CborValue *it, long *out)
{
    int64_t v = 0;
    if (!cbor_value_is_integer(it) || cbor_value_get_int64(it, &v) || cbor_value_advance_fixed(it))
        return false;
    *out = long(v);
    return true;
}

// Rebuilds the blocks from the layout rawEncode writes, checking the type of each item before
// reading it. Blocks are appended to *out, which the caller passes in empty; after a failure it
// keeps those completed before the error.
bool rawDecode(const uint8_t *data, size_t size, std::vector<Block> *out)
{
    CborParser parser;
    CborValue it, list, block, counts;
    if (cbor_parser_init(data, size, 0, &parser, &it) || !cbor_value_is_array(&it))
        return false;
    // The length serves only to reserve memory. For an array of unknown length the call fails and
    // n stays 0, which does no harm, as the loop runs until the end of the container.
    size_t n = 0;
    cbor_value_get_array_length(&it, &n);
    out->reserve(n);
    if (cbor_value_enter_container(&it, &list))
        return false;
    while (!cbor_value_at_end(&list)) {
        Block b;
        if (!cbor_value_is_array(&list) || cbor_value_enter_container(&list, &block))
            return false;
        if (!rawInt(&block, &b.sensorId) || !rawInt(&block, &b.channelIndex)
            || !rawInt(&block, &b.timeMicros) || !rawInt(&block, &b.dataType))
            return false;
        size_t length = 0;
        if (!cbor_value_is_byte_string(&block) || cbor_value_get_string_length(&block, &length))
            return false;
        // The vector must have its full size before the copy, which writes straight into it.
        // Passing &block as the last argument of the copy also moves the iterator on to the counts
        // array.
        b.samples.resize(length);
        if (cbor_value_copy_byte_string(&block, b.samples.data(), &length, &block))
            return false;
        if (!cbor_value_is_array(&block) || cbor_value_enter_container(&block, &counts))
            return false;
        while (!cbor_value_at_end(&counts)) {
            long c = 0;
            if (!rawInt(&counts, &c))
                return false;
            b.counts.push_back(c);
        }
        // Leaving a container needs the inner iterator at its end, and moves the outer one past
        // the whole container. Without the second call the loop would never advance to the next
        // block.
        if (cbor_value_leave_container(&block, &counts) || cbor_value_leave_container(&list, &block))
            return false;
        out->push_back(std::move(b));
    }
    return !cbor_value_leave_container(&it, &list);
}

// Made on first use and kept, so the tree and the bare encoder work from the very same data and
// the generator's cost is not repeated for each bench.
const std::vector<Block> &blocks()
{
    static const std::vector<Block> value = makeBlocks();
    return value;
}

// The bare encoding of blocks(), made once; it is the input of both decode benches and the
// expected length for BM_TreeEncode.
const std::vector<uint8_t> &encodedDocument()
{
    static const std::vector<uint8_t> value = [] {
        std::vector<uint8_t> buffer(wrapper::kCborEncodeBufferSize);
        const size_t n = rawEncode(blocks(), buffer.data(), buffer.size());
        if (n == 0)
            throw std::runtime_error("document does not fit");
        // Cuts the buffer down to the encoded length, so that size() is the document's size and
        // the decoders are not given the unused tail.
        buffer.resize(n);
        return buffer;
    }();
    return value;
}

void BM_TreeEncode(benchmark::State &state)
{
    // Built before the loop, so the figure covers walking and encoding the tree but not making its
    // nodes.
    const std::shared_ptr<wrapper::Obj> tree = makeTree(blocks());
    for (auto _ : state) {
        // encodeCbor hands back a buffer that the caller must release with delete[], so each
        // iteration frees its own. Starting from null keeps the delete valid if no buffer was set.
        uint8_t *buffer = nullptr;
        const uint32_t n = wrapper::encodeCbor(tree, &buffer);
        benchmark::DoNotOptimize(n);
        delete[] buffer;
        if (n != encodedDocument().size())
            state.SkipWithError("tree encoding differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * encodedDocument().size()));
}

void BM_RawTinyCborEncode(benchmark::State &state)
{
    for (auto _ : state) {
        // Allocated and freed inside the loop, since the tree encoder's side also pays for a
        // buffer in each iteration. Moving it out would make the reference look faster than a
        // comparable call.
        uint8_t *buffer = new uint8_t[wrapper::kCborEncodeBufferSize];
        const size_t n = rawEncode(blocks(), buffer, wrapper::kCborEncodeBufferSize);
        benchmark::DoNotOptimize(n);
        delete[] buffer;
    }
    state.SetBytesProcessed(int64_t(state.iterations() * encodedDocument().size()));
}

void BM_TreeDecode(benchmark::State &state)
{
    const std::vector<uint8_t> &doc = encodedDocument();
    for (auto _ : state) {
        std::shared_ptr<wrapper::Obj> tree = wrapper::decodeCbor(doc.data(), uint32_t(doc.size()));
        // A run marked this way is kept out of the ratios by the collector and makes runAndReport
        // return false, so a broken decoder cannot pass as a fast one.
        if (!tree)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(tree.get());
    } // the tree is released inside the loop, as a reader does
    state.SetBytesProcessed(int64_t(state.iterations() * doc.size()));
}

void BM_RawTinyCborDecode(benchmark::State &state)
{
    const std::vector<uint8_t> &doc = encodedDocument();
    for (auto _ : state) {
        // Declared inside the loop so that allocating and freeing the blocks is timed, as the
        // release of the tree is in BM_TreeDecode.
        std::vector<Block> out;
        if (!rawDecode(doc.data(), doc.size(), &out))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * doc.size()));
}

// ---- the writer's blocks ----------------------------------------------------------------------

constexpr int kChannels = 16;

// Fixed descriptions that differ only in name, description and formatType, which cycles through 0,
// 1 and 2: channel 4 gets 1 and channel 15 gets 0. Both writer benches read them through
// WriterRig.
std::vector<MeasurementChannelDescription> channelDescriptions()
{
    std::vector<MeasurementChannelDescription> out;
    for (int i = 0; i < kChannels; ++i) {
        MeasurementChannelDescription c;
        c.colour = QStringLiteral("#2f5597");
        c.unit = QStringLiteral("bar");
        c.name = QStringLiteral("INA-%1").arg(i);
        c.description = QStringLiteral("Drucksensor %1").arg(i);
        c.decimalPlaces = 2;
        c.quantity = 1;
        c.unitType = 3;
        c.currentUnitType = 3;
        c.formatType = i % 3;
        c.fullScale = 600.0;
        c.samplingPeriod = 1000.0;
        c.offset = 0.0;
        c.minRange = -1.0;
        c.maxRange = 600.0;
        out.push_back(c);
    }
    return out;
}

// Fixed dates and texts keep the header the same from run to run. The name and comment go through
// UTF-8 conversion, where the umlaut takes two bytes: 11 characters become 12 bytes.
MeasurementSaveInfo saveInfo()
{
    MeasurementSaveInfo info;
    info.dir = QStringLiteral("/mnt/mntuser/data/Measurements");
    info.name = QStringLiteral("Prüfstand 3");
    info.comment = QStringLiteral("Druckverlauf am Eingang");
    info.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    info.stop = QDateTime(QDate(2024, 3, 5), QTime(14, 9, 10));
    return info;
}

// The bare reference: the same items with TinyCBOR alone, texts converted as the writer must.
CborError rawText(CborEncoder *e, const QString &text)
{
    // The byte array must live until the encoder has copied it, so it is a named local. Its length
    // is passed explicitly, and an empty text becomes a text string of length 0.
    const QByteArray utf8 = text.toUtf8();
    return cbor_encode_text_string(e, utf8.constData(), size_t(utf8.size()));
}

// Writes one channel block as an array of three: the block kind 2, the channel index and the map
// of properties. Values that the description does not hold are written as constants.
CborError rawChannel(CborEncoder *top, int index, const MeasurementChannelDescription &c)
{
    CborEncoder list, m;
    CborError err = cbor_encoder_create_array(top, &list, 3);
    err = CborError(err | cbor_encode_int(&list, 2));
    err = CborError(err | cbor_encode_int(&list, index));
    // The map announces 24 pairs, matching the 24 key lines below. Adding or removing a key means
    // changing this number, or closing the map reports an error and the bench fails.
    err = CborError(err | cbor_encoder_create_map(&list, &m, 24));
    // Captures the map's encoder by reference, because the encoder holds the write position; a
    // copy would write each key at the same place.
    const auto key = [&m](const char *k) { return cbor_encode_text_stringz(&m, k); };
    err = CborError(err | key("active") | cbor_encode_boolean(&m, true));
    err = CborError(err | key("cloudDataActive") | cbor_encode_boolean(&m, false));
    err = CborError(err | key("cloudInterval") | cbor_encode_int(&m, 3600000));
    err = CborError(err | key("color") | rawText(&m, c.colour));
    err = CborError(err | key("currentUnitType") | cbor_encode_int(&m, c.currentUnitType));
    err = CborError(err | key("customUnit") | rawText(&m, c.unit));
    err = CborError(err | key("decimalPlaces") | cbor_encode_int(&m, c.decimalPlaces));
    err = CborError(err | key("description") | rawText(&m, c.description));
    err = CborError(err | key("descriptor") | rawText(&m, c.description));
    err = CborError(err | key("filterActive") | cbor_encode_boolean(&m, false));
    err = CborError(err | key("filterConstant") | cbor_encode_int(&m, 1));
    err = CborError(err | key("filterType") | cbor_encode_int(&m, 0));
    err = CborError(err | key("fullScale") | cbor_encode_double(&m, c.fullScale));
    err = CborError(err | key("fwVersion") | cbor_encode_text_stringz(&m, "25.21.00"));
    err = CborError(err | key("hwVersion") | cbor_encode_text_stringz(&m, "3.3"));
    err = CborError(err | key("maxRange") | cbor_encode_double(&m, c.maxRange));
    err = CborError(err | key("minRange") | cbor_encode_double(&m, c.minRange));
    err = CborError(err | key("module") | cbor_encode_int(&m, 0));
    err = CborError(err | key("name") | rawText(&m, c.name));
    err = CborError(err | key("offset") | cbor_encode_double(&m, c.offset));
    err = CborError(err | key("quantity") | cbor_encode_int(&m, c.quantity));
    err = CborError(err | key("samplingPeriod") | cbor_encode_double(&m, 1000.0));
    err = CborError(err | key("type") | cbor_encode_int(&m, c.formatType == 0 ? 0 : c.formatType));
    err = CborError(err | key("unitType") | cbor_encode_int(&m, c.unitType));
    err = CborError(err | cbor_encoder_close_container(&list, &m));
    return CborError(err | cbor_encoder_close_container(top, &list));
}

// Writes the header block as an array of the block kind 3 and a map of 15 pairs. The nested
// parameters map counts as one of these, and start fills both date and startTimestamp.
CborError rawHeader(CborEncoder *top, const MeasurementSaveInfo &info, const QString &id, int64_t start,
                    int64_t duration)
{
    CborEncoder list, m, p;
    CborError err = cbor_encoder_create_array(top, &list, 2);
    err = CborError(err | cbor_encode_int(&list, 3));
    err = CborError(err | cbor_encoder_create_map(&list, &m, 15));
    const auto key = [&m](const char *k) { return cbor_encode_text_stringz(&m, k); };
    err = CborError(err | key("CoordinatesLatLong") | cbor_encode_text_stringz(&m, "1.0"));
    err = CborError(err | key("author") | cbor_encode_text_stringz(&m, "QOV2"));
    err = CborError(err | key("comment") | rawText(&m, info.comment));
    err = CborError(err | key("date") | cbor_encode_int(&m, start));
    err = CborError(err | key("device") | cbor_encode_text_stringz(&m, "Tervano"));
    err = CborError(err | key("duration") | cbor_encode_int(&m, duration));
    err = CborError(err | key("fwVersion") | cbor_encode_text_stringz(&m, "1.0"));
    err = CborError(err | key("hwVersion") | cbor_encode_text_stringz(&m, "3.3"));
    err = CborError(err | key("id") | rawText(&m, id));
    err = CborError(err | key("methodType") | cbor_encode_int(&m, 1));
    err = CborError(err | key("name") | rawText(&m, info.name));
    err = CborError(err | key("parameters") | cbor_encoder_create_map(&m, &p, 1));
    err = CborError(err | cbor_encode_text_stringz(&p, "storageInterval") | cbor_encode_int(&p, 1000));
    // The inner map must be closed before the next key, since p holds the write position until
    // then.
    err = CborError(err | cbor_encoder_close_container(&m, &p));
    err = CborError(err | key("startMeasDateTime") | rawText(&m, info.start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    err = CborError(err | key("startTimestamp") | cbor_encode_int(&m, start));
    err = CborError(err | key("stopMeasDateTime") | rawText(&m, info.stop.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    err = CborError(err | cbor_encoder_close_container(&list, &m));
    return CborError(err | cbor_encoder_close_container(top, &list));
}

struct WriterRig
{
    MeasurementWriter writer;
    std::vector<MeasurementChannelDescription> channels = channelDescriptions();
    MeasurementSaveInfo info = saveInfo();
    WriterRig()
    {
        // Starting a measurement gives the writer a running state for the header: the bare bench
        // reads the id and reference start from it. methodType 1 matches the constant in
        // rawHeader.
        MeasurementData d;
        d.methodType = 1;
        writer.start(d.toVariant());
    }
    ~WriterRig() { writer.reset(); }
};

// The writer's own encoding of the blocks of a 16-channel recording, block by block.
void BM_WriterBlocks(benchmark::State &state)
{
    // The rig and the block are made once outside the loop. One iteration then encodes 19 blocks
    // into the same CborBlock: the version, 16 channels, the header and the checksum.
    WriterRig rig;
    wrapper::CborBlock block;
    int64_t bytes = 0;
    for (auto _ : state) {
        bool ok = MeasurementWriter::encodeVersionBlock(block);
        bytes += block.size();
        for (int i = 0; i < kChannels; ++i) {
            // The call stands before && ok, so the block is still encoded after an earlier failure
            // while the failure is remembered. Written the other way round, the short circuit
            // would skip the work.
            ok = MeasurementWriter::encodeChannelBlock(block, i, rig.channels[size_t(i)]) && ok;
            bytes += block.size();
        }
        ok = rig.writer.encodeHeaderBlock(block, rig.info) && ok;
        bytes += block.size();
        ok = MeasurementWriter::encodeChecksumBlock(block, 0x601C56FCu) && ok;
        bytes += block.size();
        if (!ok)
            state.SkipWithError("a block failed");
    }
    // The bytes were summed over all iterations in the loop, so they are not multiplied by the
    // iteration count as in the document benches.
    state.SetBytesProcessed(bytes);
}

// The same blocks with bare TinyCBOR into one buffer.
void BM_RawTinyCborWriterBlocks(benchmark::State &state)
{
    WriterRig rig;
    // The id text and the start are fetched once before the loop, so converting the id is not part
    // of the reference's time.
    const QString id = rig.writer.measurementId().toString(QUuid::WithoutBraces);
    const int64_t start = rig.writer.referenceStart();
    std::vector<uint8_t> buffer(wrapper::kCborEncodeBufferSize);
    int64_t bytes = 0;
    for (auto _ : state) {
        CborEncoder e, list;
        cbor_encoder_init(&e, buffer.data(), buffer.size(), 0);
        CborError err = cbor_encoder_create_array(&e, &list, 1);
        err = CborError(err | cbor_encode_text_stringz(&list, "0.1.0") | cbor_encoder_close_container(&e, &list));
        bytes += int64_t(cbor_encoder_get_buffer_size(&e, buffer.data()));
        for (int i = 0; i < kChannels; ++i) {
            // Starting the encoder afresh puts each block at the front of the buffer, so the size
            // read afterwards is that of this block alone and not a running total.
            cbor_encoder_init(&e, buffer.data(), buffer.size(), 0);
            err = CborError(err | rawChannel(&e, i, rig.channels[size_t(i)]));
            bytes += int64_t(cbor_encoder_get_buffer_size(&e, buffer.data()));
        }
        cbor_encoder_init(&e, buffer.data(), buffer.size(), 0);
        err = CborError(err | rawHeader(&e, rig.info, id, start, 1000));
        bytes += int64_t(cbor_encoder_get_buffer_size(&e, buffer.data()));
        cbor_encoder_init(&e, buffer.data(), buffer.size(), 0);
        err = CborError(err | cbor_encoder_create_array(&e, &list, 2) | cbor_encode_int(&list, 1)
                        | cbor_encode_int(&list, 0x601C56FCu) | cbor_encoder_close_container(&e, &list));
        bytes += int64_t(cbor_encoder_get_buffer_size(&e, buffer.data()));
        // Only encoder errors are checked; the bytes are not compared with the writer's. A field
        // added to the writer's blocks has to be added to rawChannel or rawHeader by hand for the
        // ratio to stay fair.
        if (err)
            state.SkipWithError("a block failed");
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

// Each measured bench and its reference have the same number of repetitions, because the report
// pairs run i of one with run i of the other.
BENCHMARK(BM_WriterBlocks)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_RawTinyCborWriterBlocks)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_TreeEncode)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_RawTinyCborEncode)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_TreeDecode)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);
BENCHMARK(BM_RawTinyCborDecode)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);

int main(int argc, char **argv)
{
    // Qt takes argc by reference and removes the options it knows; what is left goes on to the
    // benchmark library.
    QCoreApplication app(argc, argv);
    // The names must match the registered functions exactly: a pair without runs is passed over
    // without a ratio line. The fields after them are goal, atLeast and cpu, so all three compare
    // CPU time and only the writer has a goal. Ratios of 2.4, 3.2 and 2.9 have the median 2.9,
    // which meets 3.0.
    const bool met = benchratio::runAndReport(argc, argv, {
        {"BM_TreeDecode", "BM_RawTinyCborDecode", 0, false, true},
        {"BM_TreeEncode", "BM_RawTinyCborEncode", 0, false, true},
        {"BM_WriterBlocks", "BM_RawTinyCborWriterBlocks", 3.0, false, true},
    });
    // A failed run or a missed goal gives exit code 1, so a calling script can notice it.
    return met ? 0 : 1;
}
