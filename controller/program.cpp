#include "program.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

void TEndHooks::Add(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }

void TEndHooks::RunAll() {
    // Each hook leaves the list before it runs, so that none runs twice,
    // whatever the hooks themselves do.
    while (!hooks_.empty()) {
        std::function<void()> hook = std::move(hooks_.back());
        hooks_.pop_back();
        if (hook) hook();
    }
}

namespace {

void RunProgramEndHooks() { ProgramEndHooks().RunAll(); }

}  // namespace

TEndHooks& ProgramEndHooks() {
    // Never destroyed, so that it outlives every other static object; the
    // atexit registration makes the hooks run on every orderly exit.
    static TEndHooks* const hooks = [] {
        auto* created = new TEndHooks;
        std::atexit(RunProgramEndHooks);
        return created;
    }();
    return *hooks;
}

void ProgramExit(int status) {
    ProgramEndHooks();  // the hooks are run by the atexit registration
    std::exit(status);
}

void WriteToStandardError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void FatalError(const std::string& text) {
    WriteToStandardError(text);
    ProgramExit(-1);
}
