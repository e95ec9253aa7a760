// Starting a program with an argument list (no shell), its standard output
// and error on pipes (or its standard output on a descriptor of the test's),
// and collecting what it wrote and how it ended.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct ChildOptions {
    std::string workingDirectory;        // empty: the test's own
    long addressSpaceLimit = 0;          // bytes; 0: no limit
    std::vector<std::string> extraEnv;   // "NAME=value", replacing inherited ones
    int standardOutput = -1;             // a descriptor to write to instead of the pipe
    long fileSizeLimit = -1;             // bytes (RLIMIT_FSIZE); -1: no limit
    // SIGPIPE ignored; otherwise it is at its default (ends the process),
    // whatever the test's own caller left it at.
    bool ignorePipeSignal = false;
};

struct ChildResult {
    std::string out;  // empty when standard output went to standardOutput
    std::string err;
    int exitStatus = -1;  // -1 when it did not exit normally
    int signal = 0;       // the signal that ended it, if any
};

class ChildProcess {
public:
    // args is the argument list exactly as the program receives it; an empty
    // list starts it with no argument list at all.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    void Kill();
    // Reads both streams to their end and waits for the process.
    ChildResult Finish();
    // Finish, but standard output goes to `onOut` as it comes, piece by
    // piece, and is not kept. The process is killed once `onOut` returns
    // false, or when it still runs after `timeoutMs` (-1: no limit).
    ChildResult Finish(const std::function<bool(std::string_view)>& onOut, int timeoutMs = -1);

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
};

// Runs the program to its end.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});
