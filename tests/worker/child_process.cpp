/*
 * Starts a program through pipe2, fork and execve, with no shell. Standard input is a pipe that is
 * already closed, and standard output and error each go to a pipe. In the child, it applies the
 * working directory, the resource limits and the SIGPIPE setting before exec. Finish polls both
 * pipes until each reaches end of file, can kill the child on a timeout or a callback's refusal,
 * and then reaps it with waitpid. The destructor kills and reaps any child that Finish has not yet
 * collected.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The pointers point into the strings' own buffers, so the strings must stay alive and unchanged
// until execve; the trailing null ends the list as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> ptrs;
    for (std::string& t : texts) ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
    return ptrs;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so "HOME=/x" is replaced by an extra "HOME=/y" but not by
        // "HOMEDIR=/y".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
    // Everything the child uses is prepared before fork.
    std::string path = program;
    std::vector<std::string> argTexts = args;
    // argv and envp point into argTexts and envTexts, which live until execve runs in the child.
    std::vector<char*> argv = Pointers(argTexts);
    std::vector<std::string> envTexts = Environment(options.extraEnv);
    std::vector<char*> envp = Pointers(envTexts);
    // Standard input is a pipe whose writing end the parent closes at once:
    // the child reads nothing from it.
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 gives descriptors 0 to 2
    // copies without that flag, so only those survive.
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) {
            if (fd >= 0) ::close(fd);
        }
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = options.standardOutput >= 0 ? options.standardOutput : outPipe[1];
        // Status 126 marks a failure while setting up the child, and 127 a failed execve, so a
        // test can tell the two apart.
        if (::dup2(inPipe[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(errPipe[1], 2) < 0) {
            ::_exit(126);
        }
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
            ::_exit(126);
        }
        // Lowers the soft and the hard limit of a resource to `bytes`.
        const auto limitTo = [](auto resource, long bytes) {
            const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            return ::setrlimit(resource, &limit) == 0;
        };
        if (options.addressSpaceLimit > 0 && !limitTo(RLIMIT_AS, options.addressSpaceLimit)) {
            ::_exit(126);
        }
        // Zero is accepted here and lets the child write no file bytes at all; only -1 leaves the
        // limit alone.
        if (options.fileSizeLimit >= 0 && !limitTo(RLIMIT_FSIZE, options.fileSizeLimit)) {
            ::_exit(126);
        }
        // The disposition is set either way, since an ignored SIGPIPE would otherwise pass through
        // exec to the child.
        if (::signal(SIGPIPE, options.ignorePipeSignal ? SIG_IGN : SIG_DFL) == SIG_ERR) {
            ::_exit(126);
        }
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent closes both stdin ends and the write ends at once, so the child reads end of file
    // and the parent's reads end when the child's copies close.
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return;
    }
    pid_ = pid;
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
}

ChildProcess::~ChildProcess() {
    if (started()) {
        Kill();
        Finish();
    }
}

void ChildProcess::Kill() {
    if (started()) ::kill(pid_, SIGKILL);
}

ChildResult ChildProcess::Finish() { return Finish(nullptr); }

// Once the child is killed, poll waits without a limit, because the child's death closes the pipes
// and ends the loop.
ChildResult ChildProcess::Finish(const std::function<bool(std::string_view)>& onOut,
                                 int timeoutMs) {
    ChildResult result;
    if (!started()) return result;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        int wait = -1;
        if (timeoutMs >= 0 && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now());
            wait = static_cast<int>(std::max<int64_t>(left.count(), 0));
        }
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A timeout kills the child, and the loop goes on draining until both pipes close.
        if (ready == 0 && !killed) {
            Kill();
            killed = true;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[1 << 16];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                // With a callback, output after a kill is read and dropped, not appended to
                // result.out.
                if (i == 0 && onOut) {
                    if (!killed && !onOut(std::string_view(buf, static_cast<size_t>(n)))) {
                        Kill();
                        killed = true;
                    }
                } else {
                    sinks[i]->append(buf, static_cast<size_t>(n));
                }
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only a failed poll leaves descriptors open here.
    for (const pollfd& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exitStatus at -1 and records the signal.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // Clearing the pid makes started() false, so a later Finish returns an empty result and the
    // destructor neither kills nor waits again.
    pid_ = -1;
    outFd_ = errFd_ = -1;
    return result;
}

// If the child could not be started, Finish returns the default result with exitStatus -1.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options) {
    ChildProcess child(program, args, options);
    return child.Finish();
}
