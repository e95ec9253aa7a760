// Fakes and reference helpers shared by the worker tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io.h"
#include "walk.h"

// Virtual time: sleeping moves the clock forward at once.
class FakeClock : public MonotonicClock {
public:
    int64_t NowMs() override { return now; }
    void SleepUntilMs(int64_t ms) override {
        if (ms > now) now = ms;
    }
    int64_t now = 0;
};

// Keeps every line written; from line `refusedFrom` on (counted from 0) it
// takes none and answers with `error`, as a full disk would, saying that
// `left` stays of the refused line.
class RecordingSink : public LineSink {
public:
    RecordingSink() = default;
    RecordingSink(size_t refusedFrom, int error, TLeftBehind left = TLeftBehind::nothing)
        : refusedFrom_(refusedFrom), error_(error), left_(left) {}
    int WritePieces(std::span<const std::string_view> pieces) override {
        ++attempts;
        if (lines.size() >= refusedFrom_) return error_;
        std::string line;
        for (std::string_view piece : pieces) line.append(piece);
        lines.push_back(line);
        return 0;
    }
    TLeftBehind LeftBehind() const override {
        return attempts > lines.size() ? left_ : TLeftBehind::nothing;
    }
    std::vector<std::string> lines;
    size_t attempts = 0;  // lines written and refused

private:
    size_t refusedFrom_ = SIZE_MAX;
    int error_ = 0;
    TLeftBehind left_ = TLeftBehind::nothing;
};

// ---- reference walks, computed the slow and obvious way -------------------

Directions Codes(const std::string& path);

// Path order: move by move, a path before its extensions.
bool PathLess(const Directions& a, const Directions& b);
bool Extends(const Directions& path, const Directions& prefix);

// Inside the field, never entering (0,0), (1,0) or any cell twice.
bool IsWalk(const Directions& codes, int32_t size);
// A walk that covers the whole field.
bool IsPerfectWalk(const Directions& codes, int32_t size);

// Every walk of the field with at least one move, in path order.
std::vector<Directions> AllWalks(int32_t size);

// The perfect walks strictly between start and end in path order, not
// extending end: what the share from start to end must count.
int64_t PerfectWalksBetween(const std::vector<Directions>& perfectWalks, const Directions& start,
                            const Directions& end);

// ---- progress lines ------------------------------------------------------------

// Checks every line of one run against the protocol (four fields, digits in
// the counts, previous path = current path of the line before, the first
// line's previous path = start, the last line's current path = end, the
// others made of N, E, S and W) and returns the sum of their perfect counts.
int64_t CheckedPerfectSum(const std::vector<std::string>& lines, const std::string& start,
                          const std::string& end);

// Splits output into lines, each of which must end with CR LF.
std::vector<std::string> CrLfLines(const std::string& output);

std::vector<std::string> SplitFields(const std::string& line);
