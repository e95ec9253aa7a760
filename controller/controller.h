// The controller's state and its handlers, free of any toolkit.
//
// The window (TView) shows one worker at a time, `currentWorker`; the tab
// strip has one tab per entry of `workers`, in the same order. The handlers
// below are what the window's gadgets, the 1 Hz timer and the end of the
// program call; each runs to completion before the next. A worker's run
// (TWorker::START to TWorker::StopRun) owns its process and its log file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "layout.h"
#include "log_file_names.h"
#include "text_files.h"
#include "view.h"
#include "worker.h"
#include "worker_process.h"

// What the runs take from the rest of the controller.
struct TRunServices {
    std::string logDir;          // ends in "/"
    int32_t maxLines = 10000;    // lines per log file, at least 1
    TTextWriter& tocStream;      // the overview file, open for appending
    std::string tocPath;         // its name, for messages
    const TClock& clock;
    TProcessStarter& processes;
    std::string workerProgram;   // path of the worker executable
};

class TController {
public:
    TController(TView& view, TRunServices services)
        : view(view), services(std::move(services)), logNames(this->services.logDir) {}
    TController(const TController&) = delete;
    TController& operator=(const TController&) = delete;

    TView& view;
    TRunServices services;
    // The names of the runs' log files; the handlers that may create one
    // begin by forgetting what is known of the log directory.
    TLogFileNames logNames;
    std::vector<std::unique_ptr<TWorker>> workers;
    TWorker* currentWorker = nullptr;
    int32_t nextWorkerName = 1;
    int32_t fieldSize = 0;  // the side of the field every worker searches

    // The first worker, with "remove worker" disabled, and the field size.
    void Begin();

    // Creates a worker with its tab at the end of the list, enables
    // "remove worker" and gives the worker back.
    TWorker& AddWorker();
    // Re-evaluates the share bar of the current worker after `field`
    // (initialField or finalField) changed.
    void UpdateShareDisplay(TGadget field);

    // The handlers.
    void OnPathEdited(TGadget field, const std::string& text);
    void OnStartPressed();
    void OnStopPressed();
    void OnTabSelected(int index);
    void OnAddWorkerPressed();
    void OnRemoveWorkerPressed();
    void OnTick();
    // Ends every active run with "closed", in tab order. The caller then
    // ends the program.
    void Shutdown();
};
