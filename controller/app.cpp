#include "app.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "controller.h"
#include "main_window.h"
#include "program.h"
#include "qt_message_box.h"
#include "qt_worker_process.h"
#include "startup.h"

namespace {

// Written to by the signal handler, watched by the event loop.
int signalPipe[2] = {-1, -1};

void OnTerminateSignal(int /*signal*/) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(signalPipe[1], &byte, 1);
}

sigset_t TerminateSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
    return set;
}

// A request to terminate is caught from the very start and waits in the
// pipe until the event loop handles it as an event like every other; the
// shutdown never runs inside the signal handler. One that came while the
// signals were held back is caught as they are let through.
void CatchTerminateSignals() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) == 0) {
        struct sigaction action {};
        action.sa_handler = OnTerminateSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    }
    const sigset_t held = TerminateSignals();
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void HandleTerminateSignals(std::function<void()> handler) {
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, std::move(handler));
}

}  // namespace

void HoldTerminateSignals() {
    const sigset_t held = TerminateSignals();
    sigprocmask(SIG_BLOCK, &held, nullptr);
}

int ControllerMain() {
    static bool ran = false;
    if (ran) return 0;
    ran = true;

    // Everything below lives until the process ends: the end hooks refer to
    // it, and the program ends through ProgramExit from inside a handler.
    CatchTerminateSignals();
    // A file that reaches the size limit of the process (a full disk, as far
    // as a write can tell) fails the write instead of killing the program,
    // which then ends the run as on any full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    auto* processes = new TQtProcessStarter;
    // Registered before OnProgramEnd, so it runs after it.
    ProgramEndHooks().Add([processes] { processes->KillAll(); });
    auto* files = new TControllerFiles;
    auto* clock = new TSystemClock;
    TQtMessageBox box;
    StartController(*files, *clock, box);

    auto* window = new TMainWindow;
    window->show();
    // The worker lies in the program directory, which is the current one for
    // the whole run. Named relative to it, its path reaches the process call
    // unchanged, whatever bytes the directory's own path holds.
    const TRunServices services{files->settings.logDir, files->settings.maxLines, files->tocStream, files->tocPath,
                                *clock, *processes, "./kivo_worker"};
    auto* controller = new TController(*window, services);
    window->Bind(*controller);
    controller->Begin();

    auto* tickTimer = new QTimer;
    QObject::connect(tickTimer, &QTimer::timeout, tickTimer, [controller] { controller->OnTick(); });
    tickTimer->start(1000);

    // No event is handled once the shutdown has begun: the process ends
    // inside this handler.
    auto shutdown = [controller] {
        controller->Shutdown();
        ProgramExit(0);
    };
    window->onClose = shutdown;
    HandleTerminateSignals(shutdown);
    ProgramExit(QApplication::exec());
}
