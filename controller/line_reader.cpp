#include "line_reader.h"

std::string TLineReader::ReadLine(TWorkerProcess& process) {
    // Bytes are taken from the process only as far as the buffer has room,
    // so an unfinished line never holds more than kCapacity bytes here.
    size_t searched = 0;
    for (;;) {
        const size_t end = pending_.find('\n', searched);
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (pending_.size() >= kCapacity) {
            std::string piece = std::move(pending_);
            pending_.clear();
            return piece;
        }
        searched = pending_.size();
        const std::string more = process.Read(kCapacity - pending_.size());
        if (more.empty()) return "";
        pending_ += more;
    }
}
