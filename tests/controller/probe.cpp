// Stands in for the controller in tests that need a process of its own.
//   kivo_probe hooks <end>   registers two end hooks that print their names
//   kivo_probe start <end>   runs the controller's start-up like the program
// and then ends as <end> says: "exit" (status 0), "fail" (status -1),
// "return" (from main) or "kill" (SIGKILL, no end hooks).
#include <csignal>
#include <cstdio>
#include <string>

#include "fixed_clock.h"
#include "program.h"
#include "startup.h"
#include "text_files.h"

namespace {

// Prints the box's text instead of showing it.
class TPrintingBox : public TMessageBox {
public:
    void Show(const std::string& text) override { std::printf("box: %s\n", text.c_str()); }
};

int Finish(const std::string& end) {
    if (end == "exit") ProgramExit(0);
    if (end == "fail") ProgramExit(-1);
    if (end == "kill") {
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kivo_probe hooks|start exit|fail|return|kill\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "hooks") {
        ProgramEndHooks().Add([] { std::puts("first hook"); });
        ProgramEndHooks().Add([] { std::puts("second hook"); });
    } else if (mode == "start") {
        EnterProgramDirectory();
        // Kept for the life of the process, as the end hook refers to it.
        static TControllerFiles* const files = new TControllerFiles;
        // Registered before the start-up, like the platform's own hooks.
        ProgramEndHooks().Add([] {
            const bool present = PathType(files->settings.crashFile) != TPathType::none;
            std::printf("platform hook, marker %s\n", present ? "present" : "gone");
        });
        static TFixedClock clock;
        static TPrintingBox box;
        StartController(*files, clock, box);
        std::puts("started");
    }
    return Finish(argv[2]);
}
