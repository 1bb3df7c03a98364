// Calculated channels: grid points per second through the whole sample path (counts to values,
// resampling into the rings, evaluation, output frame) beside a bare loop doing the same work
// in plain C++: the same counts converted to values, written into rings of the same size, read
// back per grid point, the same two formulas as C++ arithmetic and the results narrowed to
// floats in a frame.
#include "BenchRatio.h"
#include "channels/AbstractChannel.h"
#include "channels/CalculationChannelManager.h"
#include "Util/Common/ValueUtils.h"

#include <benchmark/benchmark.h>

#include <QMap>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 1000;       // values per input block
constexpr uint32_t kPeriod = 1000; // input and output period, microseconds
const char *const kFormulas[2] = {"((CH1-CH2)*CH3)/600", "(CH1*CH2)/600+CH3"};

// An input channel that only carries its identity and the engine's sink.
class BenchInput : public AbstractChannel
{
public:
    BenchInput()
        : AbstractChannel(nullptr, 0, FORMAT_ANALOG, DATA_SINGLE_COUNTS, false, nullptr)
    {
    }
    void processSampleBlock(uint64_t, uint32_t, uint16_t, uint16_t, void *) override {}
    void armTrigger(int, float) override {}
    void resetMinMax() override {}
    void setZero() override {}
    void setInputRange(int32_t, int32_t, int32_t) override {}
};

struct Setup
{
    CalculationChannelManager engine;
    std::vector<std::unique_ptr<BenchInput>> inputs; // three per calculated channel
    QMap<QUuid, AbstractChannel *> byId;
    std::vector<int16_t> counts;
    uint64_t points = 0;

    Setup()
    {
        std::mt19937 gen(5);
        std::uniform_int_distribution<int> dist(-20000, 20000);
        counts.resize(kBlock);
        for (auto &c : counts)
            c = int16_t(dist(gen));
        engine.setChannelLookup([this](const QUuid &id) { return byId.value(id); });
        engine.setSampleEntry([this](int size, const uint8_t *) {
            points += uint64_t(size - 20) / 4;
        });
        for (int c = 0; c < 2; ++c) {
            CalcChannelMetaData item;
            item.id = QUuid::createUuid();
            item.formula = kFormulas[c];
            item.formulaType = c == 0 ? 3 : 1;
            item.minSamplingPeriod = int(kPeriod);
            for (int k = 0; k < 3; ++k) {
                inputs.push_back(std::make_unique<BenchInput>());
                byId.insert(inputs.back()->uuid(), inputs.back().get());
                CalcInputChannel in;
                in.id = inputs.back()->uuid();
                in.rangeMin = 0.0;
                in.rangeMax = 400.0;
                item.inputs.append(in);
                item.inputAssigned.append(true);
            }
            engine.addExpression(c, item);
        }
    }
};

void BM_CalculatedChannelsSamplePath(benchmark::State &state)
{
    Setup s;
    uint64_t ts = s.engine.timeBase(0);
    for (auto _ : state) {
        for (auto &input : s.inputs)
            s.engine.onInputSamples(ts, input->uuid(), 0, kPeriod, s.counts.data(), kBlock,
                                    input.get());
        ts += uint64_t(kBlock) * kPeriod;
    }
    state.SetItemsProcessed(int64_t(s.points));
    state.counters["points"] = double(s.points);
}
BENCHMARK(BM_CalculatedChannelsSamplePath)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);

// The same work in plain C++: per block, every input's counts become values in its ring; per
// grid point the three rings of a channel are read, the formula is computed as C++ arithmetic
// and the result narrowed to a float in the output frame.
void BM_BarePlainCpp(benchmark::State &state)
{
    Setup s;
    constexpr int kRing = CalculationChannelManager::RingCapacity;
    std::vector<std::vector<double>> rings(6, std::vector<double>(kRing, 0.0));
    std::vector<float> frame(kBlock);
    int write = 0;
    for (auto _ : state) {
        for (int k = 0; k < 6; ++k) {
            int w = write;
            double *ring = rings[size_t(k)].data();
            for (int i = 0; i < kBlock; ++i) {
                ring[w] = util::rawCountToValue(s.counts[size_t(i)], 0.0, 400.0);
                if (++w == kRing)
                    w = 0;
            }
        }
        for (int c = 0; c < 2; ++c) {
            const double *a = rings[size_t(3 * c)].data();
            const double *b = rings[size_t(3 * c + 1)].data();
            const double *d = rings[size_t(3 * c + 2)].data();
            int r = write;
            for (int p = 0; p < kBlock; ++p) {
                const double result = c == 0 ? ((a[r] - b[r]) * d[r]) / 600 : (a[r] * b[r]) / 600 + d[r];
                frame[size_t(p)] = static_cast<float>(result);
                if (++r == kRing)
                    r = 0;
            }
            benchmark::DoNotOptimize(frame.data());
        }
        write = (write + kBlock) % kRing;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kBlock);
}
BENCHMARK(BM_BarePlainCpp)->Repetitions(benchratio::repetitions(3))->Apply(benchratio::shortest);

} // namespace

int main(int argc, char **argv)
{
    // Time per block of both channels (1000 grid points each).
    return benchratio::runAndReport(argc, argv,
                                    {{"BM_CalculatedChannelsSamplePath", "BM_BarePlainCpp", 1.5, false, true}})
               ? 0
               : 1;
}