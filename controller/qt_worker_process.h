// Worker processes run by QProcess.
#pragma once

#include <set>

#include "worker_process.h"

class TQtWorkerProcess;

class TQtProcessStarter : public TProcessStarter {
public:
    std::unique_ptr<TWorkerProcess> Start(const std::string& program, const std::vector<std::string>& arguments,
                                          std::string& error) override;
    // Kills every process started here that still runs, with what it
    // started; for the program's end, so that no worker outlives the
    // controller.
    void KillAll();

    // Processes started here and not yet destroyed.
    std::set<TQtWorkerProcess*> live;
};
