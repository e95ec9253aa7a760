// Process-level services of the controller: where the program lives, the
// hooks that run when it ends through its own exit path, and fatal errors.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "program_dir.h"

// Hooks that run once, newest first, when the program ends through its own
// exit path.
class TEndHooks {
public:
    void Add(std::function<void()> hook);
    // Runs and forgets every hook, the most recently added first.
    void RunAll();

private:
    std::vector<std::function<void()>> hooks_;
};

// The process-wide hooks. They run when main returns or ProgramExit is
// called, whatever the status, but not when the process is killed.
TEndHooks& ProgramEndHooks();

// Ends the process with the status (-1 becomes 255) after the end hooks.
[[noreturn]] void ProgramExit(int status);

// Writes the text to standard error as it is, at once.
void WriteToStandardError(const std::string& text);

// Writes the text to standard error, without a line end, and ends the
// process with status -1 through ProgramExit.
[[noreturn]] void FatalError(const std::string& text);
