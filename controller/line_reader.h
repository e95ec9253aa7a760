// Splits what a worker process writes into lines, a line at a time, without
// blocking and with a bounded buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "worker_process.h"

class TLineReader {
public:
    // Bytes of a line whose end has not arrived that the reader keeps.
    static constexpr size_t kCapacity = 4096;

    // Begins a round of reading. A round takes no more than the bytes that
    // the process has written by the moment it begins, so that a process
    // that writes without pause cannot hold the reader up; the rest waits
    // for the next round.
    void BeginRound(TWorkerProcess& process);
    // The next complete line of the round without its LF or CR LF, each byte
    // one character (an empty line is a line), or nothing when no complete
    // line is left in the round. A line that fills the whole buffer before
    // its end comes is handed out in pieces of exactly kCapacity bytes, so
    // that nothing is lost and memory stays bounded whatever the process
    // writes; the line end that follows a piece ends that piece's line and
    // gives no line of its own, and a CR LF whose CR would be a piece's last
    // byte ends the line before it.
    std::optional<std::string> ReadLine(TWorkerProcess& process);
    // Once the process has ended and the round has given its last line: the
    // bytes of a last line whose end never came, if there are any.
    std::optional<std::string> TakeRest();
    // Forgets a started line, for a new process.
    void Clear();

private:
    // A line whose end has come, without its CR; nothing for the line end
    // right after a piece, which only ends that piece's line.
    std::optional<std::string> Finish(std::string line);

    std::string pending_;       // bytes read after the last line end, at most kCapacity
    size_t allowance_ = 0;      // bytes the round may still read from the process
    bool afterPiece_ = false;   // the last line handed out was a piece of a longer line
};
