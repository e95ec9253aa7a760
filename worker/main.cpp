// kivo_worker: searches one share of the perfect walks of a square field and
// reports its progress on standard output.
//
//   kivo_worker <field size> <start path> <end path>

#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver.h"
#include "platform.h"
#include "program_dir.h"

namespace {

std::vector<std::string> arguments;

// Ends the process with the worker's exit status; a second call returns 0.
int WorkerMain() {
    static bool ran = false;
    if (ran) return 0;
    ran = true;
    SteadyClock clock;
    FdLineSink out(1, "\r\n");
    FdLineSink err(2, "\n");
    WorkerIo io{clock, out, err};
    std::exit(RunWorker(arguments, io));
}

// Start-up, then the worker; a second call returns 0.
int ProgramEntry(int argc, char** argv) {
    static bool ran = false;
    if (ran) return 0;
    ran = true;
    // Relative paths resolve in the program's own directory. The worker opens
    // no files, so a failure here changes nothing it does.
    EnterProgramDirectory();
    if (argv != nullptr) arguments.assign(argv, argv + argc);
    return WorkerMain();
}

}  // namespace

int main(int argc, char** argv) {
    // A line that would take standard output's file beyond the file-size
    // limit then fails like a write to a full disk (EFBIG), which the worker
    // reports, instead of a signal ending it with the line cut off. SIGPIPE
    // is left as it is: a reader that goes away ends the worker as before.
    std::signal(SIGXFSZ, SIG_IGN);
    // RunWorker reports a failed allocation itself; this is for start-up.
    try {
        return ProgramEntry(argc, argv);
    } catch (const std::bad_alloc&) {
        FdLineSink err(2, "\n");
        return ReportOutOfMemory(err);
    }
}
