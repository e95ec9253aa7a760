#include "qt_worker_process.h"

#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

// QProcess starts the worker, watches its life and kills it. The worker's
// standard output is a pipe of our own, which nothing reads in the
// background: QProcess would take in whatever the worker writes whenever the
// event loop runs, without bound. Left in the pipe, a worker that writes
// faster than the ticks read waits for them, and memory stays bounded.
//
// Each worker leads a session of its own, so that signals meant for the
// controller's terminal (Ctrl+C, a hang-up) never reach it, and every kill
// goes to its whole process group, so that nothing it started is left
// behind.
class TQtWorkerProcess : public TWorkerProcess {
public:
    TQtWorkerProcess(TQtProcessStarter& starter, int output) : starter_(starter), output_(output) {
        starter_.live.insert(this);
    }
    ~TQtWorkerProcess() override {
        Kill();
        close(output_);
        starter_.live.erase(this);
    }

    bool IsRunning() override {
        if (process_.state() == QProcess::NotRunning) return false;
        // Looks at the process now instead of waiting for the event loop to
        // notice its end; returns at once.
        process_.waitForFinished(0);
        return process_.state() != QProcess::NotRunning;
    }

    TProcessEnd End() override {
        // For a process ended by a signal, QProcess gives the signal as its
        // exit code.
        return {process_.exitStatus() == QProcess::CrashExit, process_.exitCode()};
    }

    size_t Waiting() override {
        int bytes = 0;
        if (ioctl(output_, FIONREAD, &bytes) != 0 || bytes < 0) return 0;
        return static_cast<size_t>(bytes);
    }

    std::string Read(size_t maxBytes) override {
        std::string bytes(maxBytes, '\0');
        ssize_t got = -1;
        do {
            got = read(output_, bytes.data(), bytes.size());
        } while (got < 0 && errno == EINTR);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }

    void Kill() override {
        KillGroup();
        if (process_.state() != QProcess::NotRunning) process_.waitForFinished(-1);
    }

    // Sends SIGKILL to the worker's process group, once: after that its
    // number may belong to another group.
    void KillGroup() {
        if (group_ > 0) ::kill(-group_, SIGKILL);
        group_ = 0;
    }

    QProcess process_;
    pid_t group_ = 0;  // the worker's process id, which is also its group's

private:
    TQtProcessStarter& starter_;
    const int output_;  // the reading end of the worker's standard output
};

std::unique_ptr<TWorkerProcess> TQtProcessStarter::Start(const std::string& program,
                                                         const std::vector<std::string>& arguments,
                                                         std::string& error) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0 || fcntl(output[0], F_SETFL, O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    auto worker = std::make_unique<TQtWorkerProcess>(*this, output[0]);
    QProcess& process = worker->process_;
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromUtf8(argument.data(), qsizetype(argument.size()));
    process.setProgram(QString::fromUtf8(program.data(), qsizetype(program.size())));
    process.setArguments(list);
    // The worker's standard error is the controller's own: nothing keeps it.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Replaced in the child by the pipe above, after QProcess has set up the
    // child's channels.
    process.setStandardOutputFile(QProcess::nullDevice());
    // A worker dies with the controller, also when the controller is killed
    // and its end hooks never run.
    const pid_t controller = getpid();
    const int childOutput = output[1];
    process.setChildProcessModifier([controller, childOutput] {
        setsid();
        // The controller's own handling of the file-size signal is not the
        // worker's.
        signal(SIGXFSZ, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != controller || dup2(childOutput, STDOUT_FILENO) < 0) _exit(1);
    });
    process.start(QIODevice::ReadWrite);
    const bool started = process.waitForStarted(-1);
    close(output[1]);
    if (!started) {
        const QByteArray reason = process.errorString().toUtf8();
        error.assign(reason.constData(), static_cast<size_t>(reason.size()));
        return nullptr;
    }
    worker->group_ = static_cast<pid_t>(process.processId());
    return worker;
}

void TQtProcessStarter::KillAll() {
    for (TQtWorkerProcess* process : live) process->KillGroup();
}
