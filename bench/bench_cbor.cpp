// Encoding and decoding a measurement-file-sized document of sample blocks, through the node
// tree and, as the reference, with bare TinyCBOR from and into plain structures.
#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/TemplObj.h"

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
    long sensorId;
    long channelIndex;
    long timeMicros;
    long dataType;
    std::vector<uint8_t> samples;
    std::vector<long> counts;
};

constexpr int kBlocks = 215;
constexpr int kSamplesPerBlock = 100; // 16-bit counts
constexpr int kCountsPerBlock = 20;

std::vector<Block> makeBlocks()
{
    std::vector<Block> blocks;
    uint32_t noise = 12345;
    for (int b = 0; b < kBlocks; ++b) {
        Block block{b % 4, b % 2, 1700000000000000L + b * 10000L, 0, {}, {}};
        for (int s = 0; s < kSamplesPerBlock; ++s) {
            noise = noise * 1103515245u + 12345u;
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

size_t rawEncode(const std::vector<Block> &blocks, uint8_t *buffer, size_t size)
{
    CborEncoder encoder, list, block, counts;
    cbor_encoder_init(&encoder, buffer, size, 0);
    CborError err = cbor_encoder_create_array(&encoder, &list, blocks.size());
    for (const Block &b : blocks) {
        err = CborError(err | cbor_encoder_create_array(&list, &block, 6));
        err = CborError(err | cbor_encode_int(&block, b.sensorId));
        err = CborError(err | cbor_encode_int(&block, b.channelIndex));
        err = CborError(err | cbor_encode_int(&block, b.timeMicros));
        err = CborError(err | cbor_encode_int(&block, b.dataType));
        err = CborError(err | cbor_encode_byte_string(&block, b.samples.data(), b.samples.size()));
        err = CborError(err | cbor_encoder_create_array(&block, &counts, b.counts.size()));
        for (long c : b.counts)
            err = CborError(err | cbor_encode_int(&counts, c));
        err = CborError(err | cbor_encoder_close_container(&block, &counts));
        err = CborError(err | cbor_encoder_close_container(&list, &block));
    }
    err = CborError(err | cbor_encoder_close_container(&encoder, &list));
    return err ? 0 : cbor_encoder_get_buffer_size(&encoder, buffer);
}

bool rawInt(CborValue *it, long *out)
{
    int64_t v = 0;
    if (!cbor_value_is_integer(it) || cbor_value_get_int64(it, &v) || cbor_value_advance_fixed(it))
        return false;
    *out = long(v);
    return true;
}

bool rawDecode(const uint8_t *data, size_t size, std::vector<Block> *out)
{
    CborParser parser;
    CborValue it, list, block, counts;
    if (cbor_parser_init(data, size, 0, &parser, &it) || !cbor_value_is_array(&it))
        return false;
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
        if (cbor_value_leave_container(&block, &counts) || cbor_value_leave_container(&list, &block))
            return false;
        out->push_back(std::move(b));
    }
    return !cbor_value_leave_container(&it, &list);
}

const std::vector<Block> &blocks()
{
    static const std::vector<Block> value = makeBlocks();
    return value;
}

const std::vector<uint8_t> &encodedDocument()
{
    static const std::vector<uint8_t> value = [] {
        std::vector<uint8_t> buffer(wrapper::kCborEncodeBufferSize);
        const size_t n = rawEncode(blocks(), buffer.data(), buffer.size());
        if (n == 0)
            throw std::runtime_error("document does not fit");
        buffer.resize(n);
        return buffer;
    }();
    return value;
}

void BM_TreeEncode(benchmark::State &state)
{
    const std::shared_ptr<wrapper::Obj> tree = makeTree(blocks());
    for (auto _ : state) {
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
        std::vector<Block> out;
        if (!rawDecode(doc.data(), doc.size(), &out))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * doc.size()));
}

} // namespace

BENCHMARK(BM_TreeEncode);
BENCHMARK(BM_RawTinyCborEncode);
BENCHMARK(BM_TreeDecode);
BENCHMARK(BM_RawTinyCborDecode);

BENCHMARK_MAIN();
