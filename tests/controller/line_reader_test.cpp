// Reading a worker's output a line at a time.
#include <gtest/gtest.h>

#include "line_reader.h"

namespace {

// A process whose pipe holds the bytes a test gives it, and which writes
// `more` again each time it is read, as a worker that writes without pause.
class TPipe : public TWorkerProcess {
public:
    // The pipe never reports an end, so the reader keeps reading until its round is over.
    bool IsRunning() override { return true; }
    TProcessEnd End() override { return {}; }
    size_t Waiting() override { return waiting.size(); }
    // Records the largest maxBytes it was asked for, so a test can check that the reader never
    // asks for more than its capacity.
    std::string Read(size_t maxBytes) override {
        maxAsked = std::max(maxAsked, maxBytes);
        const std::string taken = waiting.substr(0, maxBytes);
        waiting.erase(0, taken.size());
        // Appends `more` after every read, even an empty one. While `more` is not empty, Waiting
        // never drops to zero, so a round that read until nothing waited would never end.
        waiting += more;
        return taken;
    }
    void Kill() override {}

    std::string waiting;
    std::string more;
    size_t maxAsked = 0;
};

using Lines = std::vector<std::string>;

// Every line that one round of reading gives.
Lines ReadRound(TLineReader& reader, TPipe& pipe) {
    Lines lines;
    // BeginRound comes before the first ReadLine of a round; ReadLine then gives nullopt once the
    // round has nothing complete left to give.
    reader.BeginRound(pipe);
    while (std::optional<std::string> line = reader.ReadLine(pipe)) lines.push_back(*line);
    return lines;
}

TEST(LineReaderTest, GivesCompleteLinesWithoutTheirEnds) {
    TLineReader reader;
    TPipe pipe;
    // Both CR LF and a lone LF end a line. A CR that no LF follows stays in the line, and "\r\n"
    // on its own gives an empty line.
    pipe.waiting = "a;b;1;2\r\nplain\n\r\nwith\rinner CR\r\n\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"a;b;1;2", "plain", "", "with\rinner CR", ""}));
}

TEST(LineReaderTest, AnUnfinishedLineWaitsForItsEnd) {
    TLineReader reader;
    TPipe pipe;
    pipe.waiting = "first\r\nsec";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"first"}));
    // The trailing CR may be the first half of CR LF, so this round gives nothing. When the LF
    // comes, the line is "second" without its CR.
    pipe.waiting = "ond\r";
    EXPECT_EQ(ReadRound(reader, pipe), Lines{});
    pipe.waiting = "\nthird\r\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"second", "third"}));
}

TEST(LineReaderTest, ARoundTakesOnlyWhatWaitedAsItBegan) {
    TLineReader reader;
    TPipe pipe;
    // Three buffers' worth, read in three pieces, while the process writes a
    // further line at each read.
    Lines waited;
    // Each line is 10 bytes plus CR LF, so 12000 bytes wait, and the unfinished "un" follows them.
    for (int k = 0; k < 1000; ++k) {
        waited.push_back("E;E;1;" + std::to_string(1000 + k));
        pipe.waiting += waited.back() + "\r\n";
    }
    pipe.waiting += "un";
    pipe.more = "more\r\n";
    EXPECT_EQ(ReadRound(reader, pipe), waited);
    // What came during the round waits for the next one, in order.
    pipe.more.clear();
    // The first round read three times and each read appended "more\r\n" after "un". That leaves
    // "unmore\r\nmore\r\nmore\r\n", which is three lines.
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"unmore", "more", "more"}));
    EXPECT_EQ(ReadRound(reader, pipe), Lines{});
}

TEST(LineReaderTest, ALongLineComesInPiecesAndItsEndEndsTheLastPiece) {
    const size_t n = TLineReader::kCapacity;
    const std::string x(n, 'x');
    struct Case {
        const char* name;
        std::string written;
        Lines lines;
    };
    const Case cases[] = {
        {"one byte short, CR LF", x.substr(1) + "\r\n", {x.substr(1)}},
        {"exactly full, CR LF", x + "\r\n", {x}},
        {"exactly full, LF", x + "\n", {x}},
        {"twice full, CR LF", x + x + "\r\n", {x, x}},
        {"one byte over", x + "y\r\n", {x, "y"}},
        {"ten bytes over twice", x + x + "0123456789\r\n", {x, x, "0123456789"}},
        {"a CR LF across the end of a piece", x.substr(1) + "\r\n", {x.substr(1)}},
        {"a CR inside the line at the end of a piece", x.substr(1) + "\ry\r\n", {x.substr(1) + "\r", "y"}},
        {"a CR inside the line at the end of a piece, then its end", x.substr(1) + "\r\r\n", {x.substr(1) + "\r"}},
        {"a CR at the end of the second piece", x + x.substr(1) + "\rz\n", {x, x.substr(1) + "\r", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineReader reader;
        TPipe pipe;
        // The lines after each case show that the reader goes back to whole lines once a long
        // line's pieces are out.
        pipe.waiting = c.written + "next\r\n\r\nlast\n";
        Lines expected = c.lines;
        expected.insert(expected.end(), {"next", "", "last"});
        EXPECT_EQ(ReadRound(reader, pipe), expected);
        // No single Read may ask for more than kCapacity bytes.
        EXPECT_LE(pipe.maxAsked, n);
    }
}

TEST(LineReaderTest, ACrThatFillsTheBufferWaitsForTheByteAfterIt) {
    const size_t n = TLineReader::kCapacity;
    const std::string x(n - 1, 'x');
    struct Case {
        const char* name;
        std::string after;  // what comes in the next round
        Lines lines;
    };
    const Case cases[] = {
        {"an LF: the line's end", "\nS;E;7;1\r\n", {x, "S;E;7;1"}},
        {"another byte: a piece that holds the CR", "abc\r\n", {x + "\r", "abc"}},
        {"another CR: a piece that holds the CR, and its line's end", "\r\nS;E;7;1\r\n", {x + "\r", "S;E;7;1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineReader reader;
        TPipe pipe;
        // n - 1 bytes and a CR fill the buffer exactly. The CR cannot be judged yet, so the first
        // round gives no line and keeps the CR for the next round.
        pipe.waiting = x + "\r";
        EXPECT_EQ(ReadRound(reader, pipe), Lines{});
        pipe.waiting = c.after;
        EXPECT_EQ(ReadRound(reader, pipe), c.lines);
    }
}

TEST(LineReaderTest, TheRestOfAnEndedProcessIsItsLastLine) {
    const size_t n = TLineReader::kCapacity;
    struct Case {
        const char* name;
        std::string written;
        Lines lines;
        std::optional<std::string> rest;
    };
    const Case cases[] = {
        {"nothing after the last line end", "a\r\n", {"a"}, std::nullopt},
        {"a last line without its end", "a\r\nS;E;7;1", {"a"}, "S;E;7;1"},
        {"a last line with half its end", "a\r\nS;E;7;1\r", {"a"}, "S;E;7;1"},
        {"a full buffer and half its end", std::string(n - 1, 'x') + "\r", {}, std::string(n - 1, 'x')},
        {"a piece and a line end", std::string(n, 'x') + "\r\n", {std::string(n, 'x')}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineReader reader;
        TPipe pipe;
        pipe.waiting = c.written;
        EXPECT_EQ(ReadRound(reader, pipe), c.lines);
        // After the process ends, the unfinished line comes out once and a lone trailing CR is
        // dropped from it. The second call gives nullopt.
        EXPECT_EQ(reader.TakeRest(), c.rest);
        EXPECT_EQ(reader.TakeRest(), std::nullopt);
    }
}

TEST(LineReaderTest, ClearForgetsAStartedLine) {
    TLineReader reader;
    TPipe pipe;
    pipe.waiting = "left over";
    EXPECT_EQ(ReadRound(reader, pipe), Lines{});
    // Without Clear, the next line would read "left overnew".
    reader.Clear();
    pipe.waiting = "new\n";
    EXPECT_EQ(ReadRound(reader, pipe), (Lines{"new"}));
}

}  // namespace
