// Stands in for the controller in tests that need a process of its own.
//   kivo_probe hooks <end>   registers two end hooks that print their names
//   kivo_probe start <end>   runs the controller's start-up like the program
// and then ends as <end> says: "exit" (status 0), "fail" (status -1),
// "return" (from main) or "kill" (SIGKILL, no end hooks).
//   kivo_probe runs <initial path> <lines>
// runs one worker of a controller in the current directory, whose log/
// exists, with one line per log file: once the file "go" exists, one tick
// reads <lines> progress lines from a scripted worker, and the program
// closes the run.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "controller.h"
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

// A window that only keeps its texts.
class TTextOnlyView : public TView {
public:
    std::string Text(TGadget field) const override {
        const auto found = texts.find(field);
        return found == texts.end() ? "" : found->second;
    }
    void SetText(TGadget field, const std::string& text) override { texts[field] = text; }
    void SetEnabled(TGadget, bool) override {}
    void SetProgress(float) override {}
    void AddTab(const std::string&) override {}
    void RemoveTab(int) override {}
    void SelectTab(int) override {}
    int ShareFrameWidth() const override { return 100; }
    bool HasShareBar() const override { return false; }
    void PlaceShareBar(int, int) override {}
    void FreeShareBar() override {}
    void RestoreWindow() override {}
    void ReportError(const std::string& text) override { std::printf("error: %s\n", text.c_str()); }

    std::map<TGadget, std::string> texts;
};

// A worker whose whole output waits in its pipe from the start.
class TScriptedProcess : public TWorkerProcess {
public:
    explicit TScriptedProcess(std::string output) : output_(std::move(output)) {}
    bool IsRunning() override { return true; }
    TProcessEnd End() override { return {}; }
    size_t Waiting() override { return output_.size(); }
    std::string Read(size_t maxBytes) override {
        std::string taken = output_.substr(0, maxBytes);
        output_.erase(0, taken.size());
        return taken;
    }
    void Kill() override {}

private:
    std::string output_;
};

// Starts scripted workers that print `lines` progress lines
// "<start path>;<k>;1;1", k from 1.
class TScriptedStarter : public TProcessStarter {
public:
    explicit TScriptedStarter(int lines) : lines_(lines) {}
    std::unique_ptr<TWorkerProcess> Start(const std::string&, const std::vector<std::string>& arguments,
                                          std::string&) override {
        std::string output;
        for (int k = 1; k <= lines_; ++k) output += arguments.at(1) + ";" + std::to_string(k) + ";1;1\r\n";
        return std::make_unique<TScriptedProcess>(output);
    }

private:
    int lines_;
};

int Runs(const std::string& initialPath, int lines) {
    TTextWriter toc;
    if (!toc.Open("log/toc.txt", TTextWriter::TMode::append)) return 3;
    TFixedClock clock;
    TScriptedStarter starter(lines);
    TTextOnlyView view;
    TController controller(view, TRunServices{"log/", 1, toc, "log/toc.txt", clock, starter, "kivo_worker"});
    controller.Begin();
    view.texts[TGadget::initialField] = initialPath;
    view.texts[TGadget::finalField] = "W";
    controller.OnStartPressed();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access("go", F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    controller.OnTick();
    controller.Shutdown();
    return 0;
}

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
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "runs" && argc == 4) return Runs(argv[2], std::stoi(argv[3]));
    if (argc != 3) {
        std::fputs("usage: kivo_probe hooks|start exit|fail|return|kill\n"
                    "       kivo_probe runs <initial path> <lines>\n",
                    stderr);
        return 2;
    }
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
