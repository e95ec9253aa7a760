// Runs of worker processes: reading and summing their lines, log files,
// run lines and every way a run ends, with the real window and real
// processes: the worker itself, or a stand-in that plays a script.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QWindow>

#include <csignal>
#include <set>

#include "gui_support.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of a file that the controller wrote, each of which must end in
// CR LF.
Lines FileLines(const std::string& path) {
    // Splits on CR LF only, so a lone '\n' stays inside a line. Bytes after the last CR LF fail
    // the check below and are left out of the result.
    const std::string bytes = ReadFile(path);
    Lines lines;
    size_t from = 0;
    for (size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", from)) {
        lines.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    EXPECT_EQ(from, bytes.size()) << path << " does not end in CR LF";
    return lines;
}

// The stamp that the fixed clock gives to the start and the end of a run.
const std::string kRunStamps = std::string(kStartStamp) + " - " + kStartStamp + " ";

class RunTest : public TGuiTest {
protected:
    // Rebuilds the controller with another worker program or line limit.
    void Rebuild(const std::string& workerProgram, int32_t maxLines) {
        // Both objects are reset before Build makes new ones, so two controllers never exist at
        // once.
        controller_.reset();
        window_.reset();
        Build(workerProgram, maxLines);
    }
    // The stand-in plays `script` when started with this start path.
    static void Script(const std::string& initial, const std::string& script) {
        // The script file is named after the initial path, so each run in a test can play a
        // different script.
        WriteFile("script-" + initial + ".txt", script);
    }
    // One tick reads what the workers have written, logs and sums it, and ends runs whose process
    // has ended.
    void Tick() { controller_->OnTick(); }
    // Waits until the stand-in has created the file, then ticks.
    void TickAfter(const std::string& file) {
        // A failing ASSERT returns only from this helper, so the calling test goes on and fails
        // later.
        ASSERT_TRUE(WaitForFile(file)) << file;
        Tick();
    }
    // Waits until the worker's process has ended, without ticking.
    bool WaitForEnd(TWorker& worker) {
        // Looks only at the process state; the lines it wrote stay unread until a tick or an
        // ending action.
        return WaitFor([&] { return !worker.process->IsRunning(); });
    }
    Lines Toc() const { return FileLines("log/toc.txt"); }
};

TEST_F(RunTest, TheRealWorkerCountsAShortShareAndTheRunEndsByItself) {
    // The real worker, with a line limit of 10000 per log file.
    Rebuild(KIVO_WORKER, 10000);
    const std::string initial = "EEEESSSSSWNNNNWWSESSSWWNENWNNW";
    // The final path is the initial one with "W" added, and the worker ends by itself once it
    // reaches it.
    const std::string final = initial + "W";
    StartRun(QString::fromStdString(initial), QString::fromStdString(final));
    TWorker& worker = Worker(0);
    ASSERT_EQ(worker.running, 1);
    EXPECT_FALSE(Gadget(TGadget::startButton)->isEnabled());
    EXPECT_TRUE(Gadget(TGadget::stopButton)->isEnabled());
    // Another tab is in front when the run ends.
    Click(TGadget::addWorkerButton);
    ASSERT_EQ(&Current(), &Worker(1));
    // Minimized so the test can show that the run's end brings the window back.
    window_->showMinimized();

    // Ticks until the run has ended; one of these ticks notices the process's end.
    ASSERT_TRUE(WaitFor([&] {
        Tick();
        return worker.running == 0;
    }));
    const Lines log = FileLines("log/log1.txt");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "# terminated");
    int64_t sum = 0;
    std::string previous = initial;
    // Each logged line is "from;to;count;...". Its first field must equal the previous line's
    // second, so the lines chain from the initial path to the final one, and the third fields add
    // up to the total.
    for (size_t i = 0; i + 1 < log.size(); ++i) {
        const std::string& line = log[i];
        const size_t a = line.find(';');
        const size_t b = line.find(';', a + 1);
        const size_t c = line.find(';', b + 1);
        ASSERT_NE(c, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, a), previous);
        previous = line.substr(a + 1, b - a - 1);
        sum += std::stoll(line.substr(b + 1, c - b - 1));
    }
    EXPECT_EQ(previous, final);
    EXPECT_EQ(sum, 29168);
    EXPECT_EQ(worker.perfectsTotal, sum);

    // The ended run's tab is in front, filled with its now idle state.
    EXPECT_EQ(&Current(), &worker);
    // The ended run's tab is the first tab.
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_EQ(Field(TGadget::perfectsField)->text(), QString::number(sum));
    EXPECT_EQ(Field(TGadget::currentPathField)->text().toStdString(), final);
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
    EXPECT_FALSE(Gadget(TGadget::stopButton)->isEnabled());
    // The run line: both stamps, "initial-current", the log files in parentheses, the way it ended
    // in brackets, and the total.
    EXPECT_EQ(Toc(), (Lines{kRunStamps + initial + "-" + final + " (log/log1.txt) [terminated]: 29168"}));
}

TEST_F(RunTest, LogFilesHoldAtMostMaxLinesMarkersIncluded) {
    struct Case {
        const char* name;
        int32_t maxLines;
        const char* printed;
        std::vector<Lines> files;
    };
    const Case cases[] = {
        {"two lines and the end line fill one file", 3, "line E;EN;1;1\nline EN;EE;2;1\n",
         {{"E;EN;1;1", "EN;EE;2;1", "# stopped"}}},
        {"the end line opens a file of its own", 3, "line E;EN;1;1\nline EN;EE;2;1\nline EE;ES;3;1\n",
         {{"E;EN;1;1", "EN;EE;2;1", "EE;ES;3;1"}, {"# stopped"}}},
        {"a line and its marker in two files", 1, "line broken\nline E;EN;4;1\n",
         {{"broken"}, {"# ???"}, {"E;EN;4;1"}, {"# stopped"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the log directory gone and the controller rebuilt, each case numbers its files from
        // log1 and starts with an empty toc.
        std::filesystem::remove_all("log");
        Rebuild(KIVO_FAKE_WORKER, c.maxLines);
        // An old "printed" would let TickAfter go on before this case's lines had been written.
        std::filesystem::remove("printed");
        Script("E", std::string(c.printed) + "touch printed\nhang\n");
        StartRun("E", "S");
        TickAfter("printed");
        Click(TGadget::stopButton);

        Lines names;
        std::string joined;
        for (size_t k = 0; k < c.files.size(); ++k) {
            const std::string name = "log/log" + std::to_string(k + 1) + ".txt";
            EXPECT_EQ(FileLines(name), c.files[k]) << name;
            names.push_back(name);
            joined += (k == 0 ? "" : ", ") + name;
        }
        // No file beyond the expected ones was created.
        EXPECT_FALSE(Exists("log/log" + std::to_string(c.files.size() + 1) + ".txt"));
        EXPECT_EQ(Worker(0).logFiles, names);
        // The run line shows the worker's current path and total as they stand after STOP.
        const std::string path = Worker(0).currentPath;
        EXPECT_EQ(Toc(), (Lines{kRunStamps + "E-" + path + " (" + joined + ") [stopped]: " +
                                std::to_string(Worker(0).perfectsTotal)}));
    }
}

TEST_F(RunTest, NewLogFilesTakeTheLowestFreeNumber) {
    // log1 and log3 are taken, so a run with a limit of 1 gets log2 for its line and log4 for its
    // end line.
    WriteFile("log/log1.txt", "kept\r\n");
    WriteFile("log/log3.txt", "kept\r\n");
    Rebuild(KIVO_FAKE_WORKER, 1);
    Script("E", "line E;EN;1;1\ntouch printed\nhang\n");
    StartRun("E", "S");
    TickAfter("printed");
    Click(TGadget::stopButton);
    EXPECT_EQ(Worker(0).logFiles, (Lines{"log/log2.txt", "log/log4.txt"}));
    EXPECT_EQ(ReadFile("log/log1.txt"), "kept\r\n");
    EXPECT_EQ(ReadFile("log/log3.txt"), "kept\r\n");

    // A directory takes a number as a file does; a freed number is taken again.
    std::filesystem::remove("log/log2.txt");
    std::filesystem::create_directory("log/log5.txt");
    // log2 is free again and lower than the directory log5, so it is taken first.
    EXPECT_EQ(NextLogFileName("log/"), "log/log2.txt");
    WriteFile("log/log2.txt", "");
    // With log2 taken again, 3, 4 and 5 are taken too, so 6 is next.
    EXPECT_EQ(NextLogFileName("log/"), "log/log6.txt");
}

TEST_F(RunTest, TwoRunsAtOnceNeverShareALogFile) {
    // Limit 1: every line, and every end line, opens a new file, so both runs create files during
    // the same ticks.
    Rebuild(KIVO_FAKE_WORKER, 1);
    // Each script prints two lines, signals, waits for "go", prints a third line, signals again
    // and hangs.
    for (const char* initial : {"E", "S"}) {
        Script(initial, std::string("line ") + initial + ";A;1;1\nline " + initial + ";B;1;1\ntouch printed-" +
                            initial + "\nawait go\nline " + initial + ";C;1;1\ntouch done-" + initial + "\nhang\n");
    }
    StartRun("E", "W");
    Click(TGadget::addWorkerButton);
    StartRun("S", "W");
    ASSERT_TRUE(WaitForFile("printed-E") && WaitForFile("printed-S"));
    // The first tick logs two lines of each run. After "go", the second tick logs the third, so
    // the two runs create files alternately.
    Tick();
    WriteFile("go", "");
    ASSERT_TRUE(WaitForFile("done-E") && WaitForFile("done-S"));
    Tick();
    // Shutdown ends both runs as closed, which writes each run's fourth file.
    controller_->Shutdown();

    std::set<std::string> seen;
    for (size_t i = 0; i < 2; ++i) {
        const TWorker& worker = Worker(i);
        // Three line files and one end-line file per run.
        ASSERT_EQ(worker.logFiles.size(), 4u);
        const std::string own = i == 0 ? "E;" : "S;";
        for (size_t k = 0; k < 3; ++k) {
            // insert fails on a name already seen in either run.
            EXPECT_TRUE(seen.insert(worker.logFiles[k]).second) << worker.logFiles[k];
            const Lines lines = FileLines(worker.logFiles[k]);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind(own, 0), 0u) << worker.logFiles[k];
        }
        EXPECT_EQ(FileLines(worker.logFiles[3]), (Lines{"# closed"}));
        EXPECT_TRUE(seen.insert(worker.logFiles[3]).second);
    }
}

TEST_F(RunTest, LinesOfOneTickAreAllLoggedAndSummedAndOnlyTheLastMovesTheCurrentPath) {
    Script("E", "line E;EN;1;1\nline EN;EE;2;1\nline no fields\ntouch printed\nawait go\n"
                "line EE;ES;4;1\ntouch printed2\nhang\n");
    StartRun("E", "S");
    TickAfter("printed");
    TWorker& worker = Worker(0);
    // 1 + 2 = 3; the line without four fields adds nothing.
    EXPECT_EQ(worker.perfectsTotal, 3);
    // The last line had no four fields: the current path and the display stay.
    EXPECT_EQ(worker.currentPath, "E");
    EXPECT_EQ(Field(TGadget::perfectsField)->text(), "0");
    EXPECT_EQ(window_->Progress(), 0.0F);

    WriteFile("go", "");
    TickAfter("printed2");
    // 3 + 4 = 7, and the last line of this tick moves the path to ES.
    EXPECT_EQ(worker.perfectsTotal, 7);
    EXPECT_EQ(worker.currentPath, "ES");
    EXPECT_EQ(Field(TGadget::perfectsField)->text(), "7");
    EXPECT_EQ(Field(TGadget::currentPathField)->text(), "ES");
    EXPECT_EQ(window_->Progress(), 2.0F / 3.0F);  // ES (1/3) between E (0) and S (0.5)
    EXPECT_EQ(FileLines("log/log1.txt"), (Lines{"E;EN;1;1", "EN;EE;2;1", "no fields", "# ???", "EE;ES;4;1"}));
}

TEST_F(RunTest, ThirdFieldsAreReadAsSignedNumbersUpToTheFirstOtherCharacter) {
    // Third fields: " \t+12x" gives 12 after the blanks and the sign, stopping at 'x'; "-5" gives
    // -5; "abc" and an empty field give 0; then INT64_MAX and 1.
    Script("E", "line a;b; \t+12x;1\nline a;b;-5;1\nline a;b;abc;1\nline a;b;;1\n"
                "line a;b;9223372036854775807;1\nline a;b;1;1\ntouch printed\nhang\n");
    StartRun("E", "S");
    TickAfter("printed");
    // 12 - 5 + 0 + 0, then the 64-bit sum wraps as two's complement.
    EXPECT_EQ(Worker(0).perfectsTotal, static_cast<int64_t>(7 + 9223372036854775807ULL + 1));
    Click(TGadget::stopButton);
    // The total is the last space-separated field of the run line.
    EXPECT_EQ(Toc().at(0).substr(Toc().at(0).rfind(' ') + 1), "-9223372036854775801");
}

TEST_F(RunTest, AnUnfinishedLineWaitsAndAnEmptyLineIsLoggedAndEndsTheTicksReading) {
    Script("E", "line E;EN;1;1\nline \nline EN;EE;2;1\npart EE;ES;\ntouch printed\nawait go\n"
                "line 4;1\ntouch printed2\nhang\n");
    StartRun("E", "S");
    TWorker& worker = Worker(0);
    // The first tick reads "E;EN;1;1" and the empty line, and stops there: total 1. The second
    // tick reads the next whole line, for a total of 3, and keeps "EE;ES;" waiting for its end.
    TickAfter("printed");
    EXPECT_EQ(worker.perfectsTotal, 1);
    Tick();
    EXPECT_EQ(worker.perfectsTotal, 3);
    EXPECT_EQ(worker.currentPath, "EE");
    WriteFile("go", "");
    TickAfter("printed2");
    // The waiting part and "4;1" join into "EE;ES;4;1": 3 + 4 = 7.
    EXPECT_EQ(worker.perfectsTotal, 7);
    EXPECT_EQ(worker.currentPath, "ES");
    // The empty line is logged too, followed by its marker.
    EXPECT_EQ(FileLines("log/log1.txt"), (Lines{"E;EN;1;1", "", "# ???", "EN;EE;2;1", "EE;ES;4;1"}));
}

// STOP, "remove worker" or the program's end while the worker runs: every
// complete line it has written is read first, past an empty line too; a
// line whose end has not come is not.
TEST_F(RunTest, EndingARunWhileItsWorkerRunsReadsEveryCompleteLineFirst) {
    struct Case {
        const char* name;
        std::function<void(TController&)> action;
        const char* reason;
    };
    const Case cases[] = {
        {"STOP", [](TController& c) { c.OnStopPressed(); }, "stopped"},
        {"remove worker", [](TController& c) { c.OnRemoveWorkerPressed(); }, "closed"},
        {"the program's end", [](TController& c) { c.Shutdown(); }, "closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("log");
        std::filesystem::remove("printed");
        Rebuild(KIVO_FAKE_WORKER, 10000);
        Click(TGadget::addWorkerButton);  // so that the tab can be removed
        Script("E", "line E;EN;1;0\nline \nline EN;EE;2;0\npart EE;ES;\ntouch printed\nhang\n");
        StartRun("E", "S");
        ASSERT_TRUE(WaitForFile("printed"));
        // No tick comes before the action, so each action must read the lines itself.
        c.action(*controller_);
        EXPECT_EQ(FileLines("log/log1.txt"),
                  (Lines{"E;EN;1;0", "", "# ???", "EN;EE;2;0", std::string("# ") + c.reason}));
        // The current path EE and the total 1 + 2 = 3 come only from lines the action read.
        EXPECT_EQ(Toc(), (Lines{kRunStamps + "E-EE (log/log1.txt) [" + c.reason + "]: 3"}));
        // The scripted process is gone after each of the three actions.
        EXPECT_FALSE(StandInAlive("pid-E.txt"));
    }
}

TEST_F(RunTest, ALineLongerThanTheReadersBufferIsLoggedInPieces) {
    Script("E", "fill 10000 x\nlf ;b;5;1\nline E;EN;1;1\ntouch printed\nhang\n");
    StartRun("E", "S");
    TickAfter("printed");
    Click(TGadget::stopButton);
    const std::string tail = std::string(10000 - 2 * TLineReader::kCapacity, 'x') + ";b;5;1";
    EXPECT_EQ(FileLines("log/log1.txt"),
              (Lines{std::string(TLineReader::kCapacity, 'x'), "# ???", std::string(TLineReader::kCapacity, 'x'),
                     "# ???", tail, "E;EN;1;1", "# stopped"}));
    EXPECT_EQ(Worker(0).perfectsTotal, 6);
}

TEST_F(RunTest, StopBeforeTheFirstLine) {
    Script("EES", "hang\n");
    StartRun("EES", "S");
    Click(TGadget::stopButton);
    EXPECT_EQ(FileLines("log/log1.txt"), (Lines{"# stopped"}));
    // With no line read, the current path stays the initial "EES" and the total is 0.
    EXPECT_EQ(Toc(), (Lines{kRunStamps + "EES-EES (log/log1.txt) [stopped]: 0"}));
    EXPECT_FALSE(StandInAlive("pid-EES.txt"));
    // The run's process object is released when the run ends.
    EXPECT_EQ(Worker(0).process, nullptr);
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
    EXPECT_TRUE(Field(TGadget::initialField)->isEnabled());
}

// STOP, "remove worker" or the program's end, after the worker's process
// ended but before a tick noticed it: its last lines are read and counted.
TEST_F(RunTest, EndingARunWhoseProcessHasEndedReadsEverythingFirst) {
    struct Case {
        const char* name;
        const char* end;  // how the stand-in ends
        std::function<void(TController&)> action;
        const char* reason;
        const char* currentPath;
    };
    // A status-0 end counts as a finished search and moves the current path to the final "S".
    // Status 1 keeps "EE", the last line's target. Shutdown ends the run as closed even though the
    // process had already ended.
    const Case cases[] = {
        {"STOP, status 0", "exit", [](TController& c) { c.OnStopPressed(); }, "terminated", "S"},
        {"STOP, status 1", "exit 1", [](TController& c) { c.OnStopPressed(); }, "failed", "EE"},
        {"remove worker, status 0", "exit", [](TController& c) { c.OnRemoveWorkerPressed(); }, "terminated", "S"},
        {"the program's end", "exit", [](TController& c) { c.Shutdown(); }, "closed", "EE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("log");
        Rebuild(KIVO_FAKE_WORKER, 10000);
        Click(TGadget::addWorkerButton);  // so that the tab can be removed
        Script("E", std::string("line E;EN;5;1\nline EN;EE;2;1\n") + c.end + "\n");
        StartRun("E", "S");
        TWorker& worker = Current();
        // Waits for the process's end without a tick, so the action is the first to see it.
        ASSERT_TRUE(WaitForEnd(worker));
        // Minimized to check that a run ended as a tick would end it brings the window back.
        window_->showMinimized();
        c.action(*controller_);
        EXPECT_EQ(FileLines("log/log1.txt"), (Lines{"E;EN;5;1", "EN;EE;2;1", std::string("# ") + c.reason}));
        // 5 + 2 = 7.
        EXPECT_EQ(Toc(), (Lines{kRunStamps + "E-" + c.currentPath + " (log/log1.txt) [" + c.reason + "]: 7"}));
        // Ended as a tick ends it, the run brings its tab to the front.
        if (std::string(c.reason) != "closed") {
            EXPECT_FALSE(window_->isMinimized());
        }
        // After "remove worker" one tab is left, so the tab checks apply only to the other
        // actions.
        if (controller_->workers.size() == 2) {
            EXPECT_EQ(&Current(), &worker);
            EXPECT_EQ(Field(TGadget::currentPathField)->text().toStdString(), c.currentPath);
        }
    }
}

// A log write that fails: the run ends as "log error", and the line that
// could not be logged is neither counted nor moves the current path, so the
// run's total is the sum of the lines in its log.
TEST_F(RunTest, ALineThatCannotBeLoggedIsNotCounted) {
    struct Case {
        const char* name;
        bool workerEnds;  // before the action; otherwise it waits
        std::function<void(TController&)> action;
        rlim_t room;  // bytes a log file may hold
        const char* path;
        int64_t total;
    };
    const auto tick = [](TController& c) { c.OnTick(); };
    // Lines of 120 to 121 bytes with their CR LF; a run line fits in the room.
    const Case cases[] = {
        {"the first line, in the tick that finds the worker ended", true, tick, 100, "E", 0},
        {"the third line, in the tick that finds the worker ended", true, tick, 250, "EE", 3},
        {"the third line, while the worker runs", false, tick, 250, "EE", 3},
        {"the third line, in STOP", false, [](TController& c) { c.OnStopPressed(); }, 250, "EE", 3},
        {"the third line, at the program's end after the worker ended", true,
         [](TController& c) { c.Shutdown(); }, 250, "EE", 3},
    };
    const std::string padding(111, '0');  // the fourth field
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("log");
        std::filesystem::remove("printed");
        Rebuild(KIVO_FAKE_WORKER, 10000);
        // The script exits, or hangs after "printed" so that the action meets a running worker.
        Script("E", "line E;EN;1;" + padding + "\nline EN;EE;2;" + padding + "\nline EE;ES;4;" + padding +
                        "\nline ES;SE;8;" + padding + "\ntouch printed\n" + (c.workerEnds ? "exit" : "hang") + "\n");
        StartRun("E", "S");
        if (c.workerEnds) {
            ASSERT_TRUE(WaitForEnd(Worker(0)));
        } else {
            ASSERT_TRUE(WaitForFile("printed"));
        }
        {
            // The size limit holds only while the action runs; the end of the block lifts it
            // before the files are read.
            const TFileSizeLimit full(c.room);
            ASSERT_TRUE(full.active());
            c.action(*controller_);
        }
        // Whichever action met the failed write, the run has ended.
        EXPECT_EQ(Worker(0).running, 0);
        EXPECT_FALSE(StandInAlive("pid-E.txt"));
        const Lines logged = FileLines("log/log1.txt");
        // room / 120: 100 gives 0 lines, and 250 gives 2 lines, for a total of 1 + 2 = 3.
        EXPECT_EQ(logged.size(), static_cast<size_t>(c.room / 120));
        const std::string runLine =
            kRunStamps + "E-" + c.path + " (log/log1.txt) [log error]: " + std::to_string(c.total);
        EXPECT_EQ(Toc(), (Lines{runLine}));
        ASSERT_EQ(Messages().size(), 1);
        const std::string text = Messages()[0]->text().toStdString();
        EXPECT_NE(text.find("Failed to write to the log file 'log/log1.txt'."), std::string::npos) << text;
        EXPECT_NE(text.find(runLine), std::string::npos) << text;
    }
}

TEST_F(RunTest, TheUsageLinesEachGetAMarkerAndTheRunEndsAsTerminated) {
    Script("", "line Usage: kivo_worker [field size] [start path] [end path]\n"
               "line ATTENTION: No error checking is done!\nexit\n");
    // An empty initial path: the share is not valid, but START is the
    // controller's to call.
    Retype(TGadget::finalField, "S");
    controller_->OnStartPressed();
    ASSERT_EQ(Worker(0).running, 1);
    ASSERT_TRUE(WaitForEnd(Worker(0)));
    Tick();
    // Each usage line lacks four fields and gets a marker. Status 0 then ends the run as
    // terminated.
    EXPECT_EQ(FileLines("log/log1.txt"),
              (Lines{"Usage: kivo_worker [field size] [start path] [end path]", "# ???",
                     "ATTENTION: No error checking is done!", "# ???", "# terminated"}));
    // The empty initial path leaves nothing before the '-'.
    EXPECT_EQ(Toc(), (Lines{kRunStamps + "-S (log/log1.txt) [terminated]: 0"}));
}

TEST_F(RunTest, AWorkerThatPrintsNothingLeavesOnlyTheEndLine) {
    Script("E", "exit\n");
    StartRun("E", "E");
    ASSERT_TRUE(WaitForEnd(Worker(0)));
    Tick();
    // Only the end line is written.
    EXPECT_EQ(FileLines("log/log1.txt"), (Lines{"# terminated"}));
    EXPECT_EQ(Toc(), (Lines{kRunStamps + "E-E (log/log1.txt) [terminated]: 0"}));
}

TEST_F(RunTest, StartOnARunningWorkerAndStopOnAnIdleOneChangeNothing) {
    // STOP with no run writes no run line.
    controller_->OnStopPressed();
    EXPECT_EQ(Toc(), Lines{});
    Script("E", "hang\n");
    StartRun("E", "S");
    ASSERT_TRUE(WaitForFile("pid-E.txt"));
    const std::string pid = ReadFile("pid-E.txt");
    // Removed so that a second process would show up by writing the file again.
    std::filesystem::remove("pid-E.txt");
    controller_->OnStartPressed();
    // START on the running worker neither opens another log file nor starts another process.
    EXPECT_EQ(Worker(0).logFiles, (Lines{"log/log1.txt"}));
    EXPECT_FALSE(Exists("log/log2.txt"));
    EXPECT_FALSE(Exists("pid-E.txt"));
    Click(TGadget::stopButton);
    // The second STOP meets an idle worker and adds no second run line.
    controller_->OnStopPressed();
    EXPECT_EQ(Toc().size(), 1u);
}

TEST_F(RunTest, RemovingATabWhoseWorkerRunsEndsTheRunAsClosed) {
    Click(TGadget::addWorkerButton);
    Script("S", "line S;SE;3;1\ntouch printed\nhang\n");
    StartRun("S", "W");
    ASSERT_TRUE(WaitForFile("printed"));
    // Removing the current tab, whose worker runs, ends that run as closed.
    Click(TGadget::removeWorkerButton);
    ASSERT_EQ(controller_->workers.size(), 1u);
    EXPECT_EQ(FileLines("log/log1.txt"), (Lines{"S;SE;3;1", "# closed"}));
    EXPECT_EQ(Toc(), (Lines{kRunStamps + "S-SE (log/log1.txt) [closed]: 3"}));
    EXPECT_FALSE(StandInAlive("pid-S.txt"));
}

TEST_F(RunTest, ShutdownClosesEveryRunningWorkerInTabOrder) {
    Script("E", "hang\n");
    Script("S", "hang\n");
    Script("W", "hang\n");
    Click(TGadget::addWorkerButton);
    StartRun("S", "W");
    Click(TGadget::addWorkerButton);  // an idle tab between
    Click(TGadget::addWorkerButton);
    StartRun("W", "W");
    Tabs()->setCurrentIndex(0);
    StartRun("E", "W");
    controller_->Shutdown();
    // The run lines appear in tab order E, S, W, while the log file numbers show the start order
    // S, W, E.
    EXPECT_EQ(Toc(), (Lines{kRunStamps + "E-E (log/log3.txt) [closed]: 0", kRunStamps + "S-S (log/log1.txt) [closed]: 0",
                            kRunStamps + "W-W (log/log2.txt) [closed]: 0"}));
    for (const char* pid : {"pid-E.txt", "pid-S.txt", "pid-W.txt"}) EXPECT_FALSE(StandInAlive(pid)) << pid;
}

TEST_F(RunTest, AWorkerProgramThatCannotBeStartedIsReportedAndTheTabStaysIdle) {
    Rebuild("/nonexistent/kivo_worker", 10000);
    StartRun("E", "S");
    ASSERT_EQ(Messages().size(), 1);
    // The message names the program that could not be started. No log file and no run line are
    // made.
    EXPECT_TRUE(Messages()[0]->text().contains("/nonexistent/kivo_worker"));
    EXPECT_EQ(Worker(0).running, 0);
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
    EXPECT_TRUE(Field(TGadget::initialField)->isEnabled());
    EXPECT_FALSE(Exists("log/log1.txt"));
    EXPECT_EQ(Toc(), Lines{});
}

TEST_F(RunTest, ALogFileThatCannotBeCreatedAtStartIsReported) {
    Script("E", "hang\n");
    // Without the log directory the first log file cannot be created, so no process is started.
    std::filesystem::remove_all("log");
    StartRun("E", "S");
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0]->text().contains("log/log1.txt"));
    EXPECT_EQ(Worker(0).running, 0);
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
    EXPECT_EQ(Worker(0).process, nullptr);
}

TEST_F(RunTest, ALogDirectoryRemovedDuringARunEndsTheRunAndTellsTheUser) {
    struct Case {
        const char* name;
        int32_t maxLines;
        const char* fault;
    };
    // With limit 10000, log1 is still open when its directory goes. With limit 1, the second line
    // needs a new file, and the lowest free number is log1 again.
    const Case cases[] = {
        {"the open log file is gone", 10000, "Failed to write to the log file 'log/log1.txt'."},
        {"the next log file cannot be created", 1, "Failed to create the log file 'log/log1.txt'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("log");
        std::filesystem::remove("go");
        std::filesystem::remove("printed");
        std::filesystem::remove("printed2");
        Rebuild(KIVO_FAKE_WORKER, c.maxLines);
        Script("E", "line E;EN;1;1\ntouch printed\nawait go\nline EN;ES;2;1\ntouch printed2\nhang\n");
        StartRun("E", "S");
        TickAfter("printed");
        // Removed between the two ticks, after the first line has been logged.
        std::filesystem::remove_all("log");
        WriteFile("go", "");
        TickAfter("printed2");
        EXPECT_EQ(Worker(0).running, 0);
        // The line that could not be logged is not counted.
        EXPECT_EQ(Worker(0).perfectsTotal, 1);
        EXPECT_FALSE(StandInAlive("pid-E.txt"));
        ASSERT_EQ(Messages().size(), 1);
        const QString text = Messages()[0]->text();
        // The user learns what failed and the run's total from its run line.
        EXPECT_TRUE(text.contains(c.fault)) << text.toStdString();
        EXPECT_TRUE(text.contains("log/toc.txt")) << text.toStdString();
        // Total 1 and current path EN: the unlogged "EN;ES;2;1" neither counts nor moves the path.
        EXPECT_TRUE(text.contains(QString::fromStdString(kRunStamps + "E-EN (log/log1.txt) [log error]: 1")))
            << text.toStdString();
        EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
    }
}

TEST_F(RunTest, OnlyAProcessThatEndsWithStatus0HasSearchedItsShare) {
    struct Case {
        const char* name;
        const char* end;
        const char* reason;
        const char* currentPath;
        const char* how;  // what the message says of the end, none for a normal end
    };
    const Case cases[] = {
        {"status 0", "exit", "terminated", "S", nullptr},
        {"status 1", "exit 1", "failed", "EE", "ended with status 1"},
        {"killed", "signal 9", "failed", "EE", "was ended by signal 9"},
        {"crashed", "signal 11", "failed", "EE", "was ended by signal 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("log");
        Rebuild(KIVO_FAKE_WORKER, 10000);
        Script("E", std::string("line E;EN;5;1\nline EN;EE;2;1\n") + c.end + "\n");
        StartRun("E", "S");
        Click(TGadget::addWorkerButton);  // another tab is in front when the run ends
        ASSERT_TRUE(WaitForEnd(Worker(0)));
        Tick();
        EXPECT_EQ(Worker(0).running, 0);
        EXPECT_EQ(FileLines("log/log1.txt"), (Lines{"E;EN;5;1", "EN;EE;2;1", std::string("# ") + c.reason}));
        const std::string runLine = kRunStamps + "E-" + c.currentPath + " (log/log1.txt) [" + c.reason + "]: 7";
        EXPECT_EQ(Toc(), (Lines{runLine}));
        // The ended run's tab comes to the front.
        EXPECT_EQ(&Current(), &Worker(0));
        EXPECT_EQ(Field(TGadget::currentPathField)->text().toStdString(), c.currentPath);
        if (c.how == nullptr) {
            // A status-0 end shows no message.
            EXPECT_EQ(Messages().size(), 0);
            continue;
        }
        ASSERT_EQ(Messages().size(), 1);
        const std::string text = Messages()[0]->text().toStdString();
        // Messages count workers from 1, so the first tab is "worker 1".
        EXPECT_NE(text.find("The worker process of worker 1 " + std::string(c.how)), std::string::npos) << text;
        EXPECT_NE(text.find(runLine), std::string::npos) << text;
    }
}

TEST_F(RunTest, EverythingAnEndedProcessLeftIsRead) {
    // A full buffer and its line end, an empty line, and a last line whose
    // end never comes.
    Script("E", "fill 4096 L\nlf \nline S;E;7;1\nlf \nline E;ES;1;1\npart ES;S;2;1\nexit\n");
    StartRun("E", "S");
    ASSERT_TRUE(WaitForEnd(Worker(0)));
    Tick();
    // The line end right after the full "L" line adds no empty line. The "lf" after "S;E;7;1"
    // makes an empty line with a marker. Once the process has ended, the last part without a line
    // end is still logged and counted: 7 + 1 + 2 = 10, with "S" as the current path.
    EXPECT_EQ(FileLines("log/log1.txt"), (Lines{std::string(4096, 'L'), "# ???", "S;E;7;1", "", "# ???", "E;ES;1;1",
                                                "ES;S;2;1", "# terminated"}));
    EXPECT_EQ(Toc(), (Lines{kRunStamps + "E-S (log/log1.txt) [terminated]: 10"}));
}

TEST_F(RunTest, ALineThatFillsTheReadersBufferKeepsItsLineEnd) {
    const size_t n = TLineReader::kCapacity;
    struct Case {
        size_t length;
        Lines logged;
    };
    // Lines of n - 1 or n characters are logged once with one marker, and 2n as two pieces. The
    // line end right after a full buffer adds no empty line.
    const Case cases[] = {
        {n - 1, {std::string(n - 1, 'L'), "# ???"}},
        {n, {std::string(n, 'L'), "# ???"}},
        {2 * n, {std::string(n, 'L'), "# ???", std::string(n, 'L'), "# ???"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::filesystem::remove_all("log");
        std::filesystem::remove("printed");
        Rebuild(KIVO_FAKE_WORKER, 10000);
        Script("E", "fill " + std::to_string(c.length) + " L\nline \nline S;E;7;1\ntouch printed\nhang\n");
        StartRun("E", "S");
        TickAfter("printed");
        // Only "S;E;7;1" counts, and its second field "E" becomes the current path.
        EXPECT_EQ(Worker(0).perfectsTotal, 7);
        EXPECT_EQ(Worker(0).currentPath, "E");
        Click(TGadget::stopButton);
        Lines expected = c.logged;
        expected.insert(expected.end(), {"S;E;7;1", "# stopped"});
        EXPECT_EQ(FileLines("log/log1.txt"), expected);
    }
}

TEST_F(RunTest, AWorkerThatWritesWithoutPauseIsReadATickAtATimeAndNothingIsLost) {
    Rebuild(KIVO_FAKE_WORKER, 1000000);  // one log file for the whole run
    Script("E", "flood\n");
    StartRun("E", "S");
    TWorker& worker = Worker(0);
    // A tick reads no more than the pipe held as it began, and the reader's
    // unfinished line.
    int probe[2];
    ASSERT_EQ(pipe(probe), 0);
    // The size of a new pipe bounds how much is waiting when a tick begins.
    const size_t pipeBytes = static_cast<size_t>(fcntl(probe[0], F_GETPIPE_SZ));
    close(probe[0]);
    close(probe[1]);
    // The shortest line, "E;E;1;0" with CR LF, is 9 bytes, so dividing by it gives the most lines
    // one tick can read.
    const size_t mostLinesPerTick = (pipeBytes + TLineReader::kCapacity) / std::string("E;E;1;0\r\n").size();
    size_t logged = 0;
    for (int tick = 0; tick < 3; ++tick) {
        // Output is waiting, so each tick has something to read.
        ASSERT_TRUE(WaitFor([&] { return worker.process->Waiting() > 0; }));
        Tick();
        const size_t now = FileLines("log/log1.txt").size();
        // Each tick logs something, but never more than the bound, so a worker that never pauses
        // cannot hold a tick.
        EXPECT_GT(now, logged);
        EXPECT_LE(now - logged, mostLinesPerTick);
        logged = now;
    }
    // Between the ticks the window does what the user asks.
    Click(TGadget::addWorkerButton);
    EXPECT_EQ(controller_->workers.size(), 2u);
    controller_->Shutdown();
    const Lines log = FileLines("log/log1.txt");
    ASSERT_GT(log.size(), logged);
    EXPECT_EQ(log.back(), "# closed");
    // Line k has k as its fourth field, so a lost or repeated line breaks the sequence.
    for (size_t k = 0; k + 1 < log.size(); ++k) ASSERT_EQ(log[k], "E;E;1;" + std::to_string(k));
    // Each line's third field is 1, so the total equals the number of lines before "# closed".
    EXPECT_EQ(worker.perfectsTotal, static_cast<int64_t>(log.size() - 1));
    EXPECT_FALSE(StandInAlive("pid-E.txt"));
}

TEST_F(RunTest, EndingARunKillsWhatTheWorkerStarted) {
    struct Case {
        const char* name;
        const char* end;
    };
    for (const Case& c : {Case{"stopped", "hang"}, Case{"terminated", "exit"}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("started.txt");
        // The script spawns a process that writes started.txt, waits for that file, prints a line,
        // then hangs or exits.
        Script("E", std::string("spawn started.txt\nawait started.txt\nline E;EN;1;1\ntouch printed\n") + c.end + "\n");
        StartRun("E", "S");
        ASSERT_TRUE(WaitForFile("printed"));
        ASSERT_TRUE(WaitFor([] { return StandInAlive("started.txt"); }));
        if (std::string(c.end) == "hang") {
            Click(TGadget::stopButton);
        } else {
            ASSERT_TRUE(WaitForEnd(Worker(0)));
            Tick();
        }
        EXPECT_EQ(Worker(0).running, 0);
        // Ending the run, by STOP or by a tick after the exit, also ends the spawned process.
        EXPECT_TRUE(WaitFor([] { return !StandInAlive("started.txt"); }));
        std::filesystem::remove("printed");
    }
}

TEST_F(RunTest, TheWorkersStandardErrorGoesToTheControllersOwn) {
    Script("E", "err 1000000\nexit\n");
    // Standard error is pointed at the file only while the run starts and ends, and is restored
    // before any assertion can return early.
    const int saved = dup(2);
    const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    StartRun("E", "S");
    const bool ended = WaitForEnd(Worker(0));
    dup2(saved, 2);
    close(saved);
    close(file);
    ASSERT_TRUE(ended);
    // One million 'e' characters arrive whole in the file that was the controller's standard error
    // while the worker ran.
    EXPECT_EQ(ReadFile("stderr.txt"), std::string(1000000, 'e'));
}

// The controller ignores the signal for a too large file; its workers get
// it as the user started the controller, at its default.
TEST_F(RunTest, TheWorkerGetsTheFileSizeSignalAtItsDefault) {
    // The test process ignores SIGXFSZ, as the controller does; the worker must still report
    // "default".
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    Script("E", "fsize disposition.txt\nexit\n");
    StartRun("E", "S");
    const bool ended = WaitForEnd(Worker(0));
    // Restored before asserting, so a failure cannot leave the signal ignored for later tests.
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ReadFile("disposition.txt"), "default");
}

TEST_F(RunTest, TheCloseBoxEndsTheProgramAlsoWhileAMessageIsShown) {
    Rebuild("/nonexistent/kivo_worker", 10000);
    bool closed = false;
    // Records that the window's close handler ran.
    window_->onClose = [&closed] { closed = true; };
    StartRun("E", "S");
    ASSERT_EQ(Messages().size(), 1);
    // A modal box would keep the window system's close requests from the
    // window until it is closed.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    // A close through the window handle is how the window system asks to close.
    window_->windowHandle()->close();
    EXPECT_TRUE(closed);
}

TEST_F(RunTest, SavesAPictureOfTheWindowDuringARun) {
    Script("EE", "line EE;EES;1234567;900\ntouch printed\nhang\n");
    StartRun("EE", "ES");
    TickAfter("printed");
    EXPECT_EQ(window_->Progress(), 2.0F / 3.0F);
    // Creates the directory if it is missing; save returns false when the picture cannot be
    // written.
    std::filesystem::create_directories(KIVO_SCREENSHOT_DIR);
    EXPECT_TRUE(window_->grab().save(KIVO_SCREENSHOT_DIR "/window-run.png"));
}

}  // namespace
