#include "line_reader.h"

#include <algorithm>

void TLineReader::BeginRound(TWorkerProcess& process) { allowance_ = process.Waiting(); }

std::optional<std::string> TLineReader::ReadLine(TWorkerProcess& process) {
    // Bytes are taken from the process only as far as the buffer has room,
    // so an unfinished line never holds more than kCapacity bytes here, and
    // one byte more while a CR at the end of a full buffer waits to learn
    // whether an LF follows it.
    size_t searched = 0;
    for (;;) {
        const size_t end = pending_.find('\n', searched);
        if (end != std::string::npos) {
            std::optional<std::string> line = Finish(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            searched = 0;
            if (line) return line;
            continue;
        }
        const bool full = pending_.size() >= kCapacity;
        // A full buffer is a piece, unless its last byte is a CR that the
        // next byte may make the line's CR LF.
        if (pending_.size() > kCapacity || (full && pending_.back() != '\r')) {
            std::string piece = pending_.substr(0, kCapacity);
            pending_.erase(0, kCapacity);
            afterPiece_ = true;
            return piece;
        }
        searched = pending_.size();
        if (allowance_ == 0) return std::nullopt;
        const std::string more = process.Read(full ? 1 : std::min(allowance_, kCapacity - pending_.size()));
        if (more.empty()) {
            allowance_ = 0;
            return std::nullopt;
        }
        allowance_ -= more.size();
        pending_ += more;
    }
}

std::optional<std::string> TLineReader::TakeRest() {
    if (pending_.empty()) return std::nullopt;
    std::string rest = std::move(pending_);
    pending_.clear();
    // A CR at the very end began a line end that the process never finished.
    return Finish(std::move(rest));
}

std::optional<std::string> TLineReader::Finish(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool endOfPiece = afterPiece_ && line.empty();
    afterPiece_ = false;
    if (endOfPiece) return std::nullopt;
    return line;
}

void TLineReader::Clear() {
    pending_.clear();
    allowance_ = 0;
    afterPiece_ = false;
}
