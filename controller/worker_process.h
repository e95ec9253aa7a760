// A worker process as a run sees it: started from a program and an argument
// list, asked whether it still runs and how it ended, read without blocking,
// and killed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// How a process ended: by itself with an exit status, or by a signal.
struct TProcessEnd {
    bool bySignal = false;
    int number = 0;  // the exit status, or the signal
};

// Empty for a process that ended by itself with status 0; otherwise how it
// ended, as "ended with status 1" or "was ended by signal 9 (Killed)".
std::string DescribeAbnormalEnd(const TProcessEnd& end);

class TWorkerProcess {
public:
    virtual ~TWorkerProcess() = default;
    // Whether the process runs at the moment of the call.
    virtual bool IsRunning() = 0;
    // How the process ended; asked only once IsRunning has said false.
    virtual TProcessEnd End() = 0;
    // The number of bytes that the process has written to its standard
    // output and that wait to be read at this moment.
    virtual size_t Waiting() = 0;
    // Up to `maxBytes` of the bytes that wait; empty when none do. Never
    // blocks.
    virtual std::string Read(size_t maxBytes) = 0;
    // Ends the process, and every process it started, at once; nothing
    // happens to a process that has ended already.
    virtual void Kill() = 0;
};

class TProcessStarter {
public:
    virtual ~TProcessStarter() = default;
    // Starts the program with the arguments, its standard input and output on
    // pipes and its standard error the controller's own. On failure gives
    // nothing and sets `error` to the reason.
    virtual std::unique_ptr<TWorkerProcess> Start(const std::string& program, const std::vector<std::string>& arguments,
                                                  std::string& error) = 0;
};
