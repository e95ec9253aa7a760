#include "qt_worker_process.h"

#include <QProcess>
#include <QStringList>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

class TQtWorkerProcess : public TWorkerProcess {
public:
    explicit TQtWorkerProcess(TQtProcessStarter& starter) : starter_(starter) { starter_.live.insert(&process_); }
    ~TQtWorkerProcess() override {
        Kill();
        starter_.live.erase(&process_);
    }

    bool IsRunning() override {
        if (process_.state() == QProcess::NotRunning) return false;
        // Looks at the process now instead of waiting for the event loop to
        // notice its end; returns at once.
        process_.waitForFinished(0);
        return process_.state() != QProcess::NotRunning;
    }

    std::string Read(size_t maxBytes) override {
        // Takes in what the pipe holds at this moment, also when the event
        // loop has not yet looked at it.
        if (process_.bytesAvailable() == 0 && process_.state() != QProcess::NotRunning) process_.waitForReadyRead(0);
        const QByteArray bytes = process_.read(static_cast<qint64>(maxBytes));
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    void Kill() override {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(-1);
    }

    QProcess process_;

private:
    TQtProcessStarter& starter_;
};

}  // namespace

std::unique_ptr<TWorkerProcess> TQtProcessStarter::Start(const std::string& program,
                                                         const std::vector<std::string>& arguments,
                                                         std::string& error) {
    auto worker = std::make_unique<TQtWorkerProcess>(*this);
    QProcess& process = worker->process_;
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromUtf8(argument.data(), qsizetype(argument.size()));
    process.setProgram(QString::fromUtf8(program.data(), qsizetype(program.size())));
    process.setArguments(list);
    process.setReadChannel(QProcess::StandardOutput);
    // A worker dies with the controller, also when the controller is killed
    // and its end hooks never run.
    const pid_t controller = getpid();
    process.setChildProcessModifier([controller] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != controller) _exit(1);
    });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        const QByteArray reason = process.errorString().toUtf8();
        error.assign(reason.constData(), static_cast<size_t>(reason.size()));
        return nullptr;
    }
    return worker;
}

void TQtProcessStarter::KillAll() {
    for (QProcess* process : live) {
        if (process->state() != QProcess::NotRunning) process->kill();
    }
}
