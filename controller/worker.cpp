#include "worker.h"

#include <algorithm>

#include "controller.h"
#include "program.h"
#include "share_display.h"
#include "walk.h"

namespace {

// Splits at every ";"; empty fields count.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ';') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits give 0. Wraps like 64-bit two's complement.
int64_t ReadCount(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return static_cast<int64_t>(negative ? 0 - value : value);
}

}  // namespace

std::unique_ptr<TWorker> TWorker::Remove() {
    if (running == 1) Stop();
    TView& view = controller_.view;
    std::vector<std::unique_ptr<TWorker>>& workers = controller_.workers;
    view.RemoveTab(index);
    for (size_t i = static_cast<size_t>(index) + 1; i < workers.size(); ++i) --workers[i]->index;
    std::unique_ptr<TWorker> removed = std::move(workers[static_cast<size_t>(index)]);
    workers.erase(workers.begin() + index);
    if (workers.size() == 1) view.SetEnabled(TGadget::removeWorkerButton, false);
    return removed;
}

void TWorker::Stop() { StopRun("stopped"); }

void TWorker::StopRun(const std::string& reason, TWhenEnded whenEnded) {
    if (running == 0) return;
    if (process->IsRunning()) {
        // Everything the worker has written by now is read and counted
        // before it is killed. The process may have ended in the meantime,
        // or a line may not have found its way into the log: the poll has
        // then ended the run itself.
        Poll(TRead::stopping);
        if (running == 0) return;
    } else if (whenEnded == TWhenEnded::endAsTheTick) {
        // The worker has ended before a tick noticed it: the tick's work is
        // done now, so that its last lines are read and counted and the run
        // ends as "terminated" or "failed".
        Update();
        return;
    } else {
        // The program ends: the ended worker's last lines are counted all
        // the same, and the run keeps the path it last reported.
        const TReadResult read = ReadLines(TRead::ended);
        if (read.latestCurrentPath) currentPath = *read.latestCurrentPath;
    }
    EndRun(reason);
}

void TWorker::EndRun(const std::string& reason, const std::string& processFault) {
    // A worker line that could not be logged outranks every other reason:
    // the run's log, and so its total, stops short of what the worker found.
    const std::string ended = logFault_.empty() ? reason : "log error";
    OutputLine("# " + ended);
    currentLog.Close();
    const std::string runLine = RunLine(ended);
    // What went wrong in this run, a line each, for the user.
    std::string problems;
    auto note = [&problems](const std::string& problem) {
        if (!problem.empty()) problems += (problems.empty() ? "" : "\n") + problem;
    };
    note(processFault);
    note(logFault_);
    if (!controller_.services.tocStream.WriteLine(runLine)) {
        note("Failed to write to '" + controller_.services.tocPath + "'.");
    }
    running = 0;
    process->Kill();
    process.reset();
    logFault_.clear();
    if (controller_.currentWorker == this) FillGUI();
    if (!problems.empty()) {
        const std::string report =
            problems + "\nWorker " + std::to_string(name) + " has ended its run; its run line reads:\n" + runLine;
        // Also where the box is never seen: the program may be ending.
        WriteToStandardError(report + "\n");
        controller_.view.ReportError(report);
    }
}

TWorker::TReadResult TWorker::ReadLines(TRead state) {
    TReadResult result;
    reader_.BeginRound(*process);
    // After a failed log write nothing more is read: the run ends, and the
    // user is told that its log is incomplete.
    while (logFault_.empty()) {
        std::optional<std::string> line = reader_.ReadLine(*process);
        // Nothing more will come from an ended process: a last line without
        // its end is a line.
        if (!line && state == TRead::ended) line = reader_.TakeRest();
        if (!line) break;
        OutputLine(*line);
        // A line that is not in the log is not counted either, so that the
        // run's total is always the sum of what its log holds.
        if (!logFault_.empty()) break;
        const std::vector<std::string> fields = SplitFields(*line);
        if (fields.size() != 4) OutputLine("# ???");
        // The worker never writes an empty line. It is logged like any other
        // stray line but moves nothing; in a tick, what follows it waits for
        // the next one.
        if (line->empty()) {
            if (state == TRead::running) break;
            continue;
        }
        result.lastHadFourFields = fields.size() == 4;
        if (result.lastHadFourFields) {
            perfectsTotal = static_cast<int64_t>(static_cast<uint64_t>(perfectsTotal) +
                                                 static_cast<uint64_t>(ReadCount(fields[2])));
            result.latestCurrentPath = fields[1];
        }
    }
    return result;
}

void TWorker::Update() { Poll(TRead::running); }

void TWorker::Poll(TRead whileRunning) {
    if (running == 0) return;
    if (process->IsRunning()) {
        const TReadResult read = ReadLines(whileRunning);
        if (read.lastHadFourFields) {
            currentPath = *read.latestCurrentPath;
            if (controller_.currentWorker == this) UpdateUI();
        }
        if (!logFault_.empty()) EndRun("log error");
        return;
    }
    const TReadResult read = ReadLines(TRead::ended);
    // Only a worker that ended by itself with status 0, and whose every line
    // was logged, has had its whole share searched and counted; any other
    // run keeps the current path its worker last reported.
    const std::string abnormalEnd = DescribeAbnormalEnd(process->End());
    if (abnormalEnd.empty() && logFault_.empty()) {
        currentPath = finalPath;
        EndRun("terminated");
    } else {
        if (read.latestCurrentPath) currentPath = *read.latestCurrentPath;
        EndRun("failed", abnormalEnd.empty() ? "" : "The worker process of worker " + std::to_string(name) + " " +
                                                        abnormalEnd + " before it had searched its share.");
    }
    Focus();
    controller_.view.RestoreWindow();
}

void TWorker::UpdateUI() {
    TView& view = controller_.view;
    view.SetProgress(ProgressValue(currentPath, discardSteps, initialValue, finalValue));
    view.SetText(TGadget::perfectsField, std::to_string(perfectsTotal));
    view.SetText(TGadget::currentPathField, currentPath);
}

void TWorker::FillGUI() {
    TView& view = controller_.view;
    view.SetText(TGadget::initialField, initialPath);
    view.SetText(TGadget::finalField, finalPath);
    view.SetText(TGadget::perfectsField, std::to_string(perfectsTotal));
    view.SetText(TGadget::currentPathField, currentPath);
    controller_.UpdateShareDisplay(TGadget::initialField);
    const bool isRunning = running == 1;
    if (isRunning) UpdateUI();
    if (!isRunning) view.SetProgress(0);
    view.SetEnabled(TGadget::initialField, !isRunning);
    view.SetEnabled(TGadget::finalField, !isRunning);
    view.SetEnabled(TGadget::startButton, !isRunning && view.HasShareBar());
    view.SetEnabled(TGadget::stopButton, isRunning);
    view.SetEnabled(TGadget::progressBar, isRunning);
}

void TWorker::OutputLine(const std::string& line) {
    if (!logFault_.empty()) return;
    if (lines >= controller_.services.maxLines) {
        lines = 0;
        currentLog.Close();
        std::string name;
        if (!controller_.logNames.CreateNext(currentLog, name)) {
            logFault_ = "Failed to create the log file '" + name + "'.";
            return;
        }
        logFiles.push_back(name);
    }
    ++lines;
    if (!currentLog.WriteLine(line)) logFault_ = "Failed to write to the log file '" + logFiles.back() + "'.";
}

void TWorker::Focus() {
    controller_.currentWorker = this;
    controller_.view.SelectTab(index);
    FillGUI();
}

void TWorker::START() {
    if (running == 1) return;
    TView& view = controller_.view;
    const TRunServices& services = controller_.services;
    initialPath = FilterPath(view.Text(TGadget::initialField));
    finalPath = FilterPath(view.Text(TGadget::finalField));

    std::string error;
    process = services.processes.Start(
        services.workerProgram, {std::to_string(controller_.fieldSize), initialPath, finalPath}, error);
    if (!process) {
        view.ReportError("The worker program '" + services.workerProgram + "' cannot be started: " + error);
        return;
    }
    // The log is opened before anything of the last run is replaced, so a
    // failure leaves the tab idle as it was; nothing has been read yet.
    std::string name;
    if (!controller_.logNames.CreateNext(currentLog, name)) {
        process->Kill();
        process.reset();
        view.ReportError("Failed to create the log file '" + name + "'. The run has not been started.");
        return;
    }
    reader_.Clear();
    discardSteps = CommonPrefixLength(initialPath, finalPath);
    initialValue = PathValue(PathToDirections(WithoutPrefix(initialPath, discardSteps)));
    finalValue = PathValue(PathToDirections(WithoutPrefix(finalPath, discardSteps)));
    perfectsTotal = 0;
    logFiles = {name};
    lines = 0;
    currentPath = initialPath;
    running = 1;
    if (controller_.currentWorker == this) FillGUI();
    started = StampText(services.clock.Now());
}

std::string TWorker::RunLine(const std::string& reason) const {
    std::string files;
    for (const std::string& file : logFiles) {
        if (!files.empty()) files += ", ";
        files += file;
    }
    return started + " - " + StampText(controller_.services.clock.Now()) + " " + initialPath + "-" + currentPath +
           " (" + files + ") [" + reason + "]: " + std::to_string(perfectsTotal);
}
