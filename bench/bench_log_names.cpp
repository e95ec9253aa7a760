// Time to choose the name of a new log file in a log directory that holds
// many of them already. A run with maxLines 1 chooses one per line.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "log_file_names.h"
#include "temp_files.h"

namespace {

// A log directory with `files` log files in it, removed at the end.
class TLogDir {
public:
    explicit TLogDir(int64_t files) {
        for (int64_t k = 1; k <= files; ++k) std::ofstream(path() + "log" + std::to_string(k) + ".txt");
    }
    std::string path() const { return dir_.path() + "/"; }

private:
    TTempDir dir_;
};

// One name, the directory read for it.
void NextLogFileNameAmong(benchmark::State& state) {
    const TLogDir dir(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(NextLogFileName(dir.path()));
}
BENCHMARK(NextLogFileNameAmong)->Arg(100)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// New log files one after the other, as the lines of one poll of a run with
// maxLines 1 make them: a name chosen and its file created for each, the
// directory read once for them all.
void CreateLogFilesAmong(benchmark::State& state) {
    const TLogDir dir(state.range(0));
    TLogFileNames names(dir.path());
    TTextWriter log;
    std::string name;
    for (auto _ : state) {
        if (!names.CreateNext(log, name)) return state.SkipWithError("no log file created");
        log.Close();
    }
}
BENCHMARK(CreateLogFilesAmong)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
