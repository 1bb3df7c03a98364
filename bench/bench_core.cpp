// Hot paths of the core utilities beside a plain memory copy of the same bytes.
#include "BenchRatio.h"
#include "Util/Common/Crc.h"
#include "Util/Common/ValueUtils.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The fixed seed gives the same bytes on each call, so the checksum and its memcpy reference work
// on identical input.
std::vector<uint8_t> randomBytes(std::size_t n)
{
    std::mt19937 gen(7);
    std::vector<uint8_t> data(n);
    for (auto &b : data)
        b = uint8_t(gen());
    return data;
}

// Draws counts from -23000 to 23000, both ends included, which fits int16_t without wrapping. The
// seed is fixed, so the conversion and its copy reference get the same counts.
std::vector<int16_t> randomCounts(std::size_t n)
{
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> dist(-23000, 23000);
    std::vector<int16_t> counts(n);
    for (auto &c : counts)
        c = int16_t(dist(gen));
    return counts;
}

void BM_Crc32(benchmark::State &state)
{
    const auto data = randomBytes(std::size_t(state.range(0)));
    // Carried over from one iteration to the next: each pass continues from the previous checksum,
    // so no pass can be computed ahead or dropped as a repeat.
    uint32_t running = 0;
    for (auto _ : state) {
        running = util::crc32Continue(running, data.data(), data.size());
        benchmark::DoNotOptimize(running);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Blocks of 4 KiB and 1 MiB. The memcpy reference has to keep the same two sizes, or the rates no
// longer compare like with like.
BENCHMARK(BM_Crc32)->Arg(4096)->Arg(1 << 20)->Apply(benchratio::shortest);

void BM_Crc32_MemcpyReference(benchmark::State &state)
{
    const auto data = randomBytes(std::size_t(state.range(0)));
    std::vector<uint8_t> copy(data.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32_MemcpyReference)->Arg(4096)->Arg(1 << 20)->Apply(benchratio::shortest);

// One block of counts to values, as the recorder, the viewer and the CSV export do.
void BM_RawCountToValue(benchmark::State &state)
{
    const auto counts = randomCounts(std::size_t(state.range(0)));
    // Allocated before the timed loop, so the loop measures conversion and storing only.
    std::vector<double> values(counts.size());
    const double min = -1.0;
    const double max = 16.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < counts.size(); ++i)
            values[i] = util::rawCountToValue(counts[i], min, max);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // Counts the int16_t input, not the doubles written: 1000 samples are 2000 bytes per
    // iteration, although 8000 bytes of results are stored. This keeps the byte rate comparable
    // with the copy reference.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(sizeof(int16_t)));
}
BENCHMARK(BM_RawCountToValue)->Arg(1000)->Arg(100000)->Apply(benchratio::shortest);

// Bare reference: copying the same count bytes, counted per sample.
void BM_RawCount_MemcpyReference(benchmark::State &state)
{
    const auto counts = randomCounts(std::size_t(state.range(0)));
    std::vector<int16_t> copy(counts.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), counts.data(), counts.size() * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(sizeof(int16_t)));
}
BENCHMARK(BM_RawCount_MemcpyReference)->Arg(1000)->Arg(100000)->Apply(benchratio::shortest);

} // namespace

int main(int argc, char **argv)
{
    const bool met = benchratio::runAndReport(argc, argv, {});
    // The exit status carries the result, so a calling script sees 1 when runAndReport returns
    // false.
    return met ? 0 : 1;
}
