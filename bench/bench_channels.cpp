// Samples per second through each channel kind's block processing with the recorder and chart
// sinks attached, beside a bare loop that only copies the counts. Block shapes follow the
// co-processor: INA 10 samples per 10 ms block (1 kHz), AUX 101 samples per 10 ms (10 kHz plus
// the reference), CAN 10 samples per 10 ms, calculated 10 values per 10 ms.
#include "BenchRatio.h"
#include "app/ChartViewHandling.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelCalculation.h"
#include "channels/ChannelVelmor.h"
#include "channels/SensorDevice.h"
#include "measurement/MeasurementWriter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstring>
#include <vector>

namespace {

// Sinks that touch every sample, as a copy into the recorder's ring or the chart would.
class CopyRecorder : public MeasurementWriter
{
public:
    int16_t ring[4096];
    void addData(uint64_t, QUuid, AbstractChannel::channelFormatType f,
                 AbstractChannel::channelDataType, uint32_t, const void *data,
                 uint64_t count) override
    {
        const size_t bytes = count * (f == AbstractChannel::FORMAT_CALCULATION ? 4 : 2);
        std::memcpy(ring, data, bytes < sizeof(ring) ? bytes : sizeof(ring));
        benchmark::DoNotOptimize(ring);
    }
};

class CopyChart : public ChartViewHandling
{
public:
    int16_t points[4096];
    void writeDataToChartView(uint64_t, QUuid, AbstractChannel::channelFormatType f,
                              AbstractChannel::channelDataType, uint32_t, void *data,
                              uint64_t n) override
    {
        QMutexLocker lock(&m_chartMutex);
        const size_t bytes = n * (f == AbstractChannel::FORMAT_CALCULATION ? 4 : 2);
        std::memcpy(points, data, bytes < sizeof(points) ? bytes : sizeof(points));
        benchmark::DoNotOptimize(points);
    }
};

QJsonObject config()
{
    return QJsonObject{{"minValue", 0},
                       {"maxValue", 100},
                       {"fullScale", 100},
                       {"quantity", "pressure"},
                       {"minSamplingPeriod", 1000},
                       {"config", QJsonArray{1000, -3000000, 3000000}},
                       {"conditioning1", 0x40000000},
                       {"maxInputSignal", 20000},
                       {"IOENable", true}};
}

template <typename Channel, typename Sample>
void runChannel(benchmark::State &state, int samples, uint32_t period, Sample value,
                int handedOn)
{
    SensorDevice device;
    device.setChannelConfig(0, config());
    Channel channel(&device, 0);
    CopyRecorder recorder;
    CopyChart chart;
    channel.setRecorder(&recorder);
    channel.setChartSink(&chart);
    std::vector<Sample> block(samples, value);
    std::vector<Sample> work(samples);
    uint64_t ts = 0;
    for (auto _ : state) {
        // Each frame arrives in a fresh buffer; the channel rewrites it in place.
        std::memcpy(work.data(), block.data(), samples * sizeof(Sample));
        channel.processSampleBlock(ts, period, 0, uint16_t(samples * sizeof(Sample)),
                                   work.data());
        ts += period;
    }
    state.SetItemsProcessed(state.iterations() * handedOn);
}

void BM_AnalogIna(benchmark::State &state)
{
    runChannel<ChannelAnalog, int16_t>(state, 10, 10000, int16_t(12000), 10);
}
void BM_AnalogAux(benchmark::State &state)
{
    runChannel<ChannelAnalogAux, int16_t>(state, 101, 10000, int16_t(13304), 100);
}
void BM_CanSensor(benchmark::State &state)
{
    // 10 samples at a 1 ms period, handed on one to one.
    runChannel<ChannelVelmor, int16_t>(state, 10, 1000, int16_t(1234), 10);
}
void BM_Calculated(benchmark::State &state)
{
    runChannel<ChannelCalculation, float>(state, 10, 10000, 42.0f, 10);
}

// Bare reference: copy the counts of a block, nothing else.
void BM_BareCopy(benchmark::State &state)
{
    std::vector<int16_t> block(100, 1234);
    std::vector<int16_t> out(100);
    for (auto _ : state) {
        std::memcpy(out.data(), block.data(), block.size() * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

BENCHMARK(BM_AnalogIna)->Apply(benchratio::shortest);
BENCHMARK(BM_AnalogAux)->Apply(benchratio::shortest);
BENCHMARK(BM_CanSensor)->Apply(benchratio::shortest);
BENCHMARK(BM_Calculated)->Apply(benchratio::shortest);
BENCHMARK(BM_BareCopy)->Apply(benchratio::shortest);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool met = benchratio::runAndReport(argc, argv, {});
    return met ? 0 : 1;
}
