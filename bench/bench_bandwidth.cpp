// Memory bandwidth of this machine, the yardstick for the bytes a camera's
// cycle moves: memcpy of one 1280 x 1024 gray frame (1.3 MB, as the cycle's
// frame copies are) and of 64 MB (past every cache), on one thread and on
// eight threads at once (each its own buffers, as eight cameras are).
// bytes_per_second counts the bytes copied (each read once and written once).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<unsigned char> a(n, 1), b(n, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        std::swap(a, b);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Arg(1280 * 1024)->Arg(64 << 20)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
