#include "program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

std::string ExecutablePath() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return "";
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

namespace {

// Everything before the last "/" of a path ("/" for a file in the root,
// empty for a bare name).
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool EnterProgramDirectory() {
    const std::string directory = DirectoryOf(ExecutablePath());
    return !directory.empty() && chdir(directory.c_str()) == 0;
}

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

void FatalError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    ProgramExit(-1);
}
