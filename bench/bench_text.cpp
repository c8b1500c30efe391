// Field text helpers run on every pointer move (the size fields are
// re-checked each time); they must stay negligible.
#include "Vypocet.h"

#include <benchmark/benchmark.h>

static void BM_IsNumberAndStrToInt(benchmark::State& state) {
    const std::string texts[] = {"10", " 100", "1.5", "abc", "$1F"};
    for (auto _ : state) {
        for (const auto& t : texts) {
            std::int32_t v = 0;
            benchmark::DoNotOptimize(kv::IsNumber(t));
            benchmark::DoNotOptimize(kv::TryStrToInt(t, v));
        }
    }
}
BENCHMARK(BM_IsNumberAndStrToInt);

BENCHMARK_MAIN();
