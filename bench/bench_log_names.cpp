// Time to choose the name of a new log file in a log directory that holds
// many of them already. A run with maxLines 1 chooses one per line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "worker.h"

namespace {

void NextLogFileNameAmong(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string logDir = pattern + "/";
    for (int64_t k = 1; k <= state.range(0); ++k) std::ofstream(logDir + "log" + std::to_string(k) + ".txt");
    for (auto _ : state) benchmark::DoNotOptimize(NextLogFileName(logDir));
    std::filesystem::remove_all(pattern);
}
BENCHMARK(NextLogFileNameAmong)->Arg(100)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
