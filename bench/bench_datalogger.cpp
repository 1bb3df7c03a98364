// The data logger's hot paths beside a bare copy of the same samples:
// - one second of the heaviest mix (two AUX inputs raw at 100 µs, four INA and six CAN channels
//   and two calculated channels at 1 ms) stored every sample with minimum and maximum: the
//   engine's processing (processQueue) and the GUI thread's share (addData), per second of data;
// - the trigger with full 30-minute pre-trigger rings on the same channels (AUX as triplets at
//   1 ms, storage rate 1 s with minimum and maximum): handleTrigger's transfer.
#include "BenchRatio.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementData.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementWriter.h"

#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class BenchChannel : public AbstractChannel
{
public:
    BenchChannel(channelFormatType format, channelDataType type, int32_t period, int index)
        : AbstractChannel(nullptr, index, format, type, false, nullptr)
    {
        setSamplingPeriod(period);
    }
    void processSampleBlock(uint64_t, uint32_t, uint16_t, uint16_t, void *) override {}
    void armTrigger(int, float) override {}
    void resetMinMax() override {}
    void setZero() override {}
    void setInputRange(int32_t, int32_t, int32_t) override {}
    // A block as the channel hands it over, under its own mutex; count in samples (floats for
    // calculated channels, words for the others).
    void push(uint64_t ts, const void *data, uint64_t count)
    {
        QMutexLocker lock(&m_mutex);
        if (m_recorder)
            m_recorder->addData(ts, uuid(), formatType(), dataType(), uint32_t(samplingPeriod()),
                                data, count);
    }
};

struct Rig
{
    managers::ChannelsManager channels;
    std::vector<std::unique_ptr<BenchChannel>> owned;
    Rig()
    {
        int i = 0;
        auto add = [&](AbstractChannel::channelFormatType f, AbstractChannel::channelDataType t, int n) {
            for (int k = 0; k < n; ++k) {
                owned.emplace_back(new BenchChannel(f, t, 1000, i++));
                channels.appendChannel(owned.back().get());
            }
        };
        add(AbstractChannel::FORMAT_AUX, AbstractChannel::DATA_TRIPLETS, 2);
        add(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 4);
        add(AbstractChannel::FORMAT_CAN_SENSOR, AbstractChannel::DATA_SINGLE_COUNTS, 6);
        add(AbstractChannel::FORMAT_CALCULATION, AbstractChannel::DATA_FLOAT, 2);
    }
};

// Samples of one block of a channel as it stands now: words for counts and triplets, floats
// for calculated channels.
struct Block
{
    std::vector<int16_t> words;
    std::vector<float> floats;
    uint64_t count = 0;
    const void *data() const { return floats.empty() ? static_cast<const void *>(words.data()) : floats.data(); }
    size_t bytes() const { return floats.empty() ? 2 * words.size() : 4 * floats.size(); }
};

Block blockFor(const AbstractChannel &c, int64_t span)
{
    Block b;
    const int64_t n = span / c.samplingPeriod();
    if (c.formatType() == AbstractChannel::FORMAT_CALCULATION) {
        for (int64_t k = 0; k < n; ++k)
            b.floats.push_back(float(k % 977) * 0.5f);
        b.count = uint64_t(n);
    } else {
        const int64_t words = c.dataType() == AbstractChannel::DATA_TRIPLETS ? 3 * n : n;
        for (int64_t k = 0; k < words; ++k)
            b.words.push_back(int16_t(k % 4001 - 2000));
        b.count = uint64_t(words);
    }
    return b;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int64_t kBlockUs = 10000;
constexpr int kBlocksPerSecond = 100;

void BM_DataLoggerHeaviestSecond(benchmark::State &state)
{
    Rig rig;
    MeasurementWriter w;
    w.setChannelsManager(&rig.channels);
    MeasurementData d;
    d.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
    d.storageInterval = 100;
    d.storageTime = 60000000;
    d.recordMinMax = true;
    d.useRingMemory = true;
    int64_t t = 0;
    w.setClock([&t] { return t; });
    if (!w.start(d.toVariant())) {
        state.SkipWithError("start refused");
        return;
    }
    std::vector<Block> blocks;
    for (auto &c : rig.owned)
        blocks.push_back(blockFor(*c, kBlockUs));
    double gui = 0, engine = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (int i = 0; i < kBlocksPerSecond; ++i) {
            const auto a = Clock::now();
            for (size_t c = 0; c < rig.owned.size(); ++c)
                rig.owned[c]->push(uint64_t(t), blocks[c].data(), blocks[c].count);
            const auto b = Clock::now();
            t += kBlockUs;
            w.processQueue(); // the drain every 10 ms
            const auto e = Clock::now();
            gui += seconds(b - a);
            iteration += seconds(e - b);
        }
        engine += iteration;
        // The engine's time for one second of data.
        state.SetIterationTime(iteration);
    }
    const double n = double(state.iterations());
    state.counters["engine_share_of_core_pct"] = 100.0 * engine / n;
    state.counters["gui_share_of_core_pct"] = 100.0 * gui / n;
    w.stopRecording();
    w.finishPendingStop();
    w.reset();
}

// The same samples copied once into per-channel arrays: what storing every sample costs at the
// least.
void BM_BareCopyHeaviestSecond(benchmark::State &state)
{
    Rig rig;
    std::vector<Block> blocks;
    for (auto &c : rig.owned) {
        if (c->formatType() == AbstractChannel::FORMAT_AUX) {
            // As the data logger switches them: raw samples every 100 µs.
            c->setDataType(AbstractChannel::DATA_SINGLE_COUNTS);
        }
        blocks.push_back(blockFor(*c, kBlockUs));
    }
    std::vector<std::vector<uint8_t>> arrays;
    for (const Block &b : blocks)
        arrays.emplace_back(b.bytes() * kBlocksPerSecond);
    for (auto _ : state) {
        for (int i = 0; i < kBlocksPerSecond; ++i) {
            for (size_t c = 0; c < blocks.size(); ++c)
                std::memcpy(arrays[c].data() + size_t(i) * blocks[c].bytes(), blocks[c].data(), blocks[c].bytes());
        }
        benchmark::DoNotOptimize(arrays.data());
        benchmark::ClobberMemory();
    }
}

constexpr int64_t kPretrigger = 1800000000;

void BM_HandleTriggerFullPretrigger(benchmark::State &state)
{
    Rig rig;
    MeasurementData d;
    d.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
    d.storageInterval = 1000000;
    d.storageTime = 3600000000;
    d.recordMinMax = true;
    d.triggerEnable = true;
    d.triggerChannelId = rig.owned[2]->uuid();
    d.pretriggerTime = kPretrigger;
    std::vector<Block> blocks;
    size_t heldBytes = 0;
    for (auto &c : rig.owned) {
        blocks.push_back(blockFor(*c, 1000000));
        heldBytes += blocks.back().bytes() * size_t(kPretrigger / 1000000);
    }
    std::vector<uint8_t> bare(heldBytes);
    double bareSeconds = 0;
    int64_t t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MeasurementWriter w;
        w.setChannelsManager(&rig.channels);
        w.setClock([&t] { return t; });
        if (!w.start(d.toVariant())) {
            state.SkipWithError("start refused");
            return;
        }
        // A little more than the pre-trigger time, in blocks of one second.
        for (int s = 0; s < kPretrigger / 1000000 + 2; ++s) {
            for (size_t c = 0; c < rig.owned.size(); ++c)
                rig.owned[c]->push(uint64_t(t), blocks[c].data(), blocks[c].count);
            t += 1000000;
            w.processQueue();
        }
        state.ResumeTiming();
        w.triggerHappen(uint64_t(t));
        state.PauseTiming();
        if (!w.isRunning())
            state.SkipWithError("trigger not taken");
        // The bare reference: every held sample copied once.
        const auto a = Clock::now();
        size_t at = 0;
        for (int s = 0; s < kPretrigger / 1000000; ++s) {
            for (const Block &b : blocks) {
                std::memcpy(bare.data() + at, b.data(), b.bytes());
                at += b.bytes();
            }
        }
        benchmark::DoNotOptimize(bare.data());
        bareSeconds += seconds(Clock::now() - a);
        w.stopRecording();
        w.finishPendingStop();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["bare_copy_ms"] = 1000.0 * bareSeconds / double(state.iterations());
    state.counters["held_MB"] = double(heldBytes) / 1e6;
}

} // namespace

BENCHMARK(BM_DataLoggerHeaviestSecond)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(benchratio::shortest);
BENCHMARK(BM_BareCopyHeaviestSecond)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_HandleTriggerFullPretrigger)->Unit(benchmark::kMillisecond)->Iterations(benchratio::iterations(3));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool met = benchratio::runAndReport(argc, argv, {});
    return met ? 0 : 1;
}
