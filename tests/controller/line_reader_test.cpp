// Reading a worker's output a line at a time.
#include <gtest/gtest.h>

#include <deque>

#include "line_reader.h"

namespace {

// A process whose pipe receives the chunks a test gives it.
class TPipe : public TWorkerProcess {
public:
    bool IsRunning() override { return true; }
    std::string Read(size_t maxBytes) override {
        maxAsked = std::max(maxAsked, maxBytes);
        const std::string taken = waiting.substr(0, maxBytes);
        waiting.erase(0, taken.size());
        return taken;
    }
    void Kill() override {}

    std::string waiting;
    size_t maxAsked = 0;
};

// Every line that one round of reading gives, up to the first empty one.
std::vector<std::string> ReadRound(TLineReader& reader, TPipe& pipe) {
    std::vector<std::string> lines;
    for (std::string line = reader.ReadLine(pipe); !line.empty(); line = reader.ReadLine(pipe)) lines.push_back(line);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReaderTest, GivesCompleteLinesWithoutTheirEnds) {
    TLineReader reader;
    TPipe pipe;
    pipe.waiting = "a;b;1;2\r\nplain\nwith\rinner CR\r\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"a;b;1;2", "plain", "with\rinner CR"}));
}

TEST(LineReaderTest, AnUnfinishedLineWaitsForItsEnd) {
    TLineReader reader;
    TPipe pipe;
    pipe.waiting = "first\r\nsec";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"first"}));
    pipe.waiting = "ond\r";
    EXPECT_EQ(ReadRound(reader, pipe), Lines{});
    pipe.waiting = "\nthird\r\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"second", "third"}));
}

TEST(LineReaderTest, AnEmptyLineEndsTheRoundAndIsGone) {
    TLineReader reader;
    TPipe pipe;
    pipe.waiting = "one\r\n\r\ntwo\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"one"}));
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"two"}));
}

TEST(LineReaderTest, ALineLongerThanTheBufferComesInPiecesAndMemoryStaysBounded) {
    TLineReader reader;
    TPipe pipe;
    const size_t n = TLineReader::kCapacity;
    pipe.waiting = std::string(2 * n + 10, 'x') + "\r\nnext\r\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{std::string(n, 'x'), std::string(n, 'x'), std::string(10, 'x'), "next"}));
    EXPECT_LE(pipe.maxAsked, n);
    // A line that fits exactly keeps its end.
    pipe.waiting = std::string(n - 2, 'y') + "\r\nlast\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{std::string(n - 2, 'y'), "last"}));
}

TEST(LineReaderTest, ClearForgetsAStartedLine) {
    TLineReader reader;
    TPipe pipe;
    pipe.waiting = "left over";
    EXPECT_EQ(ReadRound(reader, pipe), Lines{});
    reader.Clear();
    pipe.waiting = "new\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"new"}));
}

}  // namespace
