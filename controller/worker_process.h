// A worker process as a run sees it: started from a program and an argument
// list, asked whether it still runs, read without blocking, and killed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TWorkerProcess {
public:
    virtual ~TWorkerProcess() = default;
    // Whether the process runs at the moment of the call.
    virtual bool IsRunning() = 0;
    // Up to `maxBytes` bytes that the process has written to its standard
    // output and that are waiting now; empty when none are. Never blocks.
    virtual std::string Read(size_t maxBytes) = 0;
    // Ends the process at once; nothing happens when it has ended already.
    virtual void Kill() = 0;
};

class TProcessStarter {
public:
    virtual ~TProcessStarter() = default;
    // Starts the program with the arguments, standard input, output and
    // error on pipes. On failure gives nothing and sets `error` to the reason.
    virtual std::unique_ptr<TWorkerProcess> Start(const std::string& program, const std::vector<std::string>& arguments,
                                                  std::string& error) = 0;
};
