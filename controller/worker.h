// One worker tab: its share, its run of a worker process with the run's log
// files, and the values behind its display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line_reader.h"
#include "text_files.h"
#include "worker_process.h"

class TController;

class TWorker {
public:
    explicit TWorker(TController& controller) : controller_(controller) {}
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    int32_t index = 0;               // position in the worker list and the tab strip
    int32_t name = 0;                // the tab's number, never given twice
    std::string initialPath;         // start path of the share
    std::string finalPath;           // end path of the share
    int32_t running = 0;             // 1 while a run is active
    std::string started;             // date and time at which the last run started
    std::vector<std::string> logFiles;  // the run's log files, oldest first
    TTextWriter currentLog;          // the log file being written, open only during a run
    int32_t lines = 0;               // lines written into currentLog
    double startValue = -1;          // path value of the shown initial path, -1 for none
    double endValue = -1;            // path value of the shown final path, -1 for none
    int64_t perfectsTotal = 0;       // perfect walks reported in the current or last run
    int32_t discardSteps = 0;        // letters that both paths of the run share at their start
    double initialValue = 0;         // path value of initialPath after those letters
    double finalValue = 0;           // path value of finalPath after those letters
    std::string currentPath;         // the run's latest current path
    std::unique_ptr<TWorkerProcess> process;  // the run's process, none outside a run

    // Takes the worker's tab and its entry in the list away, a run that is
    // still active stopped first, and hands the worker to the caller, who
    // keeps it until nothing refers to it any more.
    std::unique_ptr<TWorker> Remove();
    // Ends the run with "stopped".
    void Stop();
    // What StopRun does when the worker process has already ended. Either
    // way, everything the worker wrote is read and counted first.
    enum class TWhenEnded {
        endAsTheTick,  // the run ends as the tick would end it: "terminated" or "failed"
        keepReason,    // the run ends with the reason given
    };
    // Ends an active run: reads what is waiting, closes the log with
    // "# " + reason, writes the run line to the overview file and kills the
    // process. A line of the worker that could not be logged ends the run
    // with "log error" instead.
    void StopRun(const std::string& reason, TWhenEnded whenEnded = TWhenEnded::endAsTheTick);
    // The tick of a running worker: reads, logs and sums the complete lines
    // waiting in its pipe, and ends the run when the process has ended.
    void Update();
    // Shows the run's progress, total and current path.
    void UpdateUI();
    // Shows this worker, the current one, in the window.
    void FillGUI();
    // Writes one line into the run's log, opening the next log file when the
    // current one holds maxLines lines.
    void OutputLine(const std::string& line);
    // Makes this worker current, selects its tab and shows it.
    void Focus();
    // Starts a run for the share typed into the window.
    void START();

private:
    // Reads the complete lines that wait in the pipe as the call begins:
    // logs each, sums the counts of progress lines. A line that could not be
    // logged ends the reading uncounted. An empty line is logged like any
    // other stray line but moves nothing; in a tick it ends the reading.
    // Once the process has ended, everything it left is read, a last line
    // without its end included. Gives whether the last line read had four
    // fields, and the current path of the last line read that had them.
    struct TReadResult {
        bool lastHadFourFields = false;
        std::optional<std::string> latestCurrentPath;
    };
    enum class TRead {
        running,   // a tick: the reading ends at an empty line
        stopping,  // the run ends while the process runs: every complete line
        ended,     // the process has ended: every line, a last unfinished one too
    };
    TReadResult ReadLines(TRead state);
    // Update, reading with `whileRunning` while the process runs.
    void Poll(TRead whileRunning);
    // Ends the run with the reason, or with "log error" after a worker line
    // that could not be logged: the end line, the run line, the process
    // killed and the user told what went wrong: a failed log write, and
    // `processFault`, how a process ended that did not finish its share.
    void EndRun(const std::string& reason, const std::string& processFault = {});
    std::string RunLine(const std::string& reason) const;

    TController& controller_;
    TLineReader reader_;
    // Set when a log line could not be written; the run then ends and the
    // user is told.
    std::string logFault_;
};
