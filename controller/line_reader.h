// Splits what a worker process writes into lines, a line at a time, without
// blocking and with a bounded buffer.
#pragma once

#include <cstddef>
#include <string>

#include "worker_process.h"

class TLineReader {
public:
    // Bytes of a line whose end has not arrived that the reader keeps.
    static constexpr size_t kCapacity = 4096;

    // The next complete line without its LF or CR LF, each byte one
    // character, or an empty text when no complete line is waiting. A line
    // that fills the whole buffer before its end comes is handed out in
    // pieces of kCapacity bytes, so that nothing is lost and memory stays
    // bounded whatever the process writes.
    std::string ReadLine(TWorkerProcess& process);
    // Forgets a started line, for a new process.
    void Clear() { pending_.clear(); }

private:
    std::string pending_;  // bytes read after the last line end, at most kCapacity
};
