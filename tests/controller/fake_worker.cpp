// Stands in for kivo_worker in the controller's tests. Started with the
// worker's arguments, it first writes its process id to "pid-<start
// path>.txt" and then plays the script "script-<start path>.txt" from its
// current directory, one command a line:
//   line <text>    writes the text and CR LF
//   lf <text>      writes the text and LF
//   part <text>    writes the text without a line end
//   fill <n> <c>   writes n times the character c, without a line end
//   err <n>        writes n bytes to standard error
//   flood          writes the progress lines "E;E;1;<k>" for k = 0, 1, 2 and
//                  so on without pause, many at a time, until it is killed
//   spawn <file>   starts a child that writes its process id to the file and
//                  waits until it is killed
//   touch <file>   creates the file, to tell the test how far it got
//   fsize <file>   writes "ignored" or "default" to the file: what the
//                  signal for a too large file does to this process
//   await <file>   waits until the file exists
//   exit [status]  ends with the status, 0 when none is given (the end of
//                  the script ends with 0 too)
//   signal <n>     ends by the signal n
//   hang           waits until it is killed
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "fd_write.h"

namespace {

void Write(const std::string& text) { WriteAll(1, text.data(), text.size()); }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

int main(int argc, char** argv) {
    const std::string start = argc > 2 ? argv[2] : "";
    std::ofstream("pid-" + start + ".txt") << getpid() << "\n";
    std::ifstream script("script-" + start + ".txt");
    std::string line;
    while (std::getline(script, line)) {
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (command == "line") {
            Write(rest + "\r\n");
        } else if (command == "lf") {
            Write(rest + "\n");
        } else if (command == "part") {
            Write(rest);
        } else if (command == "fill") {
            const size_t at = rest.find(' ');
            Write(std::string(std::stoul(rest.substr(0, at)), rest.at(at + 1)));
        } else if (command == "err") {
            const std::string bytes(std::stoul(rest), 'e');
            WriteAll(2, bytes.data(), bytes.size());
        } else if (command == "flood") {
            for (uint64_t k = 0;;) {
                std::string lines;
                while (lines.size() < 60000) lines += "E;E;1;" + std::to_string(k++) + "\r\n";
                if (!WriteAll(1, lines.data(), lines.size())) return 1;
            }
        } else if (command == "spawn") {
            if (fork() == 0) {
                std::ofstream(rest) << getpid() << "\n";
                for (;;) pause();
            }
        } else if (command == "fsize") {
            struct sigaction action {};
            sigaction(SIGXFSZ, nullptr, &action);
            std::ofstream(rest) << (action.sa_handler == SIG_IGN ? "ignored" : "default");
        } else if (command == "touch") {
            std::ofstream(rest).flush();
        } else if (command == "await") {
            while (!Exists(rest)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (command == "hang") {
            for (;;) pause();
        } else if (command == "exit") {
            return rest.empty() ? 0 : std::stoi(rest);
        } else if (command == "signal") {
            // Not caught, also where a sanitizer would catch it.
            std::signal(std::stoi(rest), SIG_DFL);
            std::raise(std::stoi(rest));
        }
    }
    return 0;
}
