/*
 * Reference helpers for the worker tests, computed by brute force. CollectWalks extends a path
 * move by move, depth first and keeping only what IsWalk accepts, so AllWalks lists walks in path
 * order. PerfectWalksBetween counts what a share must count. The line helpers split output at CR
 * LF and fields at semicolons, and CheckedPerfectSum chains each progress line to the one before
 * while summing its perfect counts.
 */
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

Directions Codes(const std::string& path) { return PathToDirections(path); }

bool PathLess(const Directions& a, const Directions& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

bool Extends(const Directions& path, const Directions& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

bool IsWalk(const Directions& codes, int32_t size) {
    const Steps steps = DirectionsToSteps(codes);
    if (!IsValidWalk(steps, size)) return false;
    // The first two cells are taken from the start, so stepping onto either of them, or onto a
    // cell already met, fails the insert.
    std::set<std::pair<int32_t, int32_t>> cells = {{0, 0}, {1, 0}};
    for (const TStep& s : steps) {
        if (!cells.insert({s.x, s.y}).second) return false;
    }
    return true;
}

bool IsPerfectWalk(const Directions& codes, int32_t size) {
    // On a 3 x 3 field a perfect walk has 9 - 2 = 7 moves.
    return static_cast<int64_t>(codes.size()) == int64_t{size} * size - 2 && IsWalk(codes, size);
}

namespace {

void CollectWalks(Directions& path, int32_t size, std::vector<Directions>& out) {
    for (uint8_t d = 0; d < 4; ++d) {
        path.push_back(d);
        // A prefix that is not a walk ends the branch, since none of its extensions can be a walk.
        if (IsWalk(path, size)) {
            out.push_back(path);
            CollectWalks(path, size, out);
        }
        path.pop_back();
    }
}

bool IsDecimal(const std::string& text) {
    // "0" and "412" pass, while "007" and "" do not.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
           (text == "0" || text[0] != '0');
}

}  // namespace

std::vector<Directions> AllWalks(int32_t size) {
    std::vector<Directions> walks;
    Directions path;
    CollectWalks(path, size, walks);
    return walks;
}

int64_t PerfectWalksBetween(const std::vector<Directions>& perfectWalks, const Directions& start,
                            const Directions& end) {
    return std::count_if(perfectWalks.begin(), perfectWalks.end(), [&](const Directions& w) {
        // The strict comparisons leave out both bounds, so a perfect walk given as start or end is
        // not counted.
        return PathLess(start, w) && PathLess(w, end) && !Extends(w, end);
    });
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t semi = line.find(';', from);
        // When no ';' is left, semi is npos and substr takes the rest, so "a;;b" gives "a", "",
        // "b".
        fields.push_back(line.substr(from, semi - from));
        if (semi == std::string::npos) return fields;
        from = semi + 1;
    }
}

int64_t CheckedPerfectSum(const std::vector<std::string>& lines, const std::string& start,
                          const std::string& end) {
    int64_t sum = 0;
    std::string previous = start;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i) + ": " + lines[i]);
        const std::vector<std::string> f = SplitFields(lines[i]);
        if (f.size() != 4) {
            ADD_FAILURE() << "not four fields";
            continue;
        }
        EXPECT_EQ(f[0], previous);
        if (i + 1 == lines.size()) {
            EXPECT_EQ(f[1], end);
        } else {
            EXPECT_EQ(f[1].find_first_not_of("NESW"), std::string::npos);
        }
        EXPECT_TRUE(IsDecimal(f[2]));
        EXPECT_TRUE(IsDecimal(f[3]));
        // The text is converted only after it is checked, so a bad field is reported rather than
        // thrown.
        if (IsDecimal(f[2])) sum += std::stoll(f[2]);
        previous = f[1];
    }
    return sum;
}

std::vector<std::string> CrLfLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < output.size()) {
        const size_t end = output.find("\r\n", from);
        if (end == std::string::npos) {
            ADD_FAILURE() << "output does not end with CR LF: " << output.substr(from);
            break;
        }
        const std::string line = output.substr(from, end - from);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        lines.push_back(line);
        // "a\r\nb\r\n" gives "a" and then "b".
        from = end + 2;
    }
    return lines;
}
