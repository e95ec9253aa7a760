/*
 * Chooses and creates numbered log files named log<k>.txt in one directory, always at the lowest
 * free k. NextNumber reads the directory once into a vector of taken numbers and scans it upward
 * from lowestFree_. MarkTaken records each number created or found taken, so later choices need no
 * reread. CreateNext repeats choose, create and mark until one creation succeeds.
 */
#include "log_file_names.h"

#include <algorithm>

std::optional<uint64_t> LogFileNumber(const std::string& name) {
    const std::string prefix = "log";
    const std::string suffix = ".txt";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // digits is never empty after the size check. A leading zero rejects names such as
    // "log007.txt". At most 18 digits keeps k below 10^18, so k * 10 + digit cannot overflow.
    if (digits[0] == '0' || digits.size() > 18) return std::nullopt;
    uint64_t k = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + static_cast<uint64_t>(c - '0');
    }
    return k;
}

std::string TLogFileNames::NameOf(uint64_t k) const { return logDir_ + "log" + std::to_string(k) + ".txt"; }

uint64_t TLogFileNames::NextNumber() {
    if (!taken_) {
        const std::optional<std::vector<std::string>> names = DirectoryNames(logDir_);
        if (!names) {
            // A directory that cannot be read is asked name by name.
            for (uint64_t k = 1;; ++k) {
                if (!PathExists(NameOf(k))) return k;
            }
        }
        // The lowest free number is at most one above the number of names.
        taken_.emplace(names->size() + 1, false);
        for (const std::string& name : *names) {
            const std::optional<uint64_t> k = LogFileNumber(name);
            // A number above the vector's size can never be the lowest free one. With 3 names the
            // vector holds 4 entries, so log9.txt is ignored.
            if (k && *k <= taken_->size()) (*taken_)[*k - 1] = true;
        }
        lowestFree_ = 0;
    }
    // If every entry is taken, find gives end(), and the result is size + 1.
    const auto free = std::find(taken_->begin() + static_cast<std::ptrdiff_t>(lowestFree_), taken_->end(), false);
    lowestFree_ = static_cast<size_t>(free - taken_->begin());
    return lowestFree_ + 1;
}

void TLogFileNames::MarkTaken(uint64_t k) {
    if (!taken_) return;
    if (k > taken_->size()) taken_->resize(k, false);
    (*taken_)[k - 1] = true;
}

std::string TLogFileNames::Next() { return NameOf(NextNumber()); }

bool TLogFileNames::CreateNext(TTextWriter& log, std::string& name) {
    for (;;) {
        const uint64_t k = NextNumber();
        name = NameOf(k);
        const bool created = log.Open(name, TTextWriter::TMode::createNew);
        // Taken since it was chosen: the next free name is chosen anew.
        if (!created && !PathExists(name)) return false;
        // The number is marked whether this call created the file or found it already there.
        // Either way, the next loop turn moves past it.
        MarkTaken(k);
        if (created) return true;
    }
}

std::string NextLogFileName(const std::string& logDir) { return TLogFileNames(logDir).Next(); }
