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

// A request to terminate arrives as an event of the loop, so the shutdown
// runs as a handler like every other and never inside the signal handler.
void WatchTerminateSignals(std::function<void()> handler) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, std::move(handler));
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int ControllerMain() {
    static bool ran = false;
    if (ran) return 0;
    ran = true;

    // Everything below lives until the process ends: the end hooks refer to
    // it, and the program ends through ProgramExit from inside a handler.
    auto* processes = new TQtProcessStarter;
    // Registered before OnProgramEnd, so it runs after it.
    ProgramEndHooks().Add([processes] { processes->KillAll(); });
    auto* files = new TControllerFiles;
    auto* clock = new TSystemClock;
    TQtMessageBox box;
    StartController(*files, *clock, box);

    auto* window = new TMainWindow;
    window->show();
    const TRunServices services{files->settings.logDir, files->settings.maxLines, files->tocStream, files->tocPath,
                                *clock, *processes, DirectoryOf(ExecutablePath()) + "/kivo_worker"};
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
    WatchTerminateSignals(shutdown);
    ProgramExit(QApplication::exec());
}
