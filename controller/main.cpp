// kivo: the desktop controller that runs kivo_worker processes, one per tab,
// and logs and sums what they find.

#include <QApplication>

#include "app.h"
#include "program_dir.h"

namespace {

int ProgramEntry(int argc, char** argv) {
    static bool ran = false;
    if (ran) return 0;
    ran = true;
    // Every relative path of the controller resolves in its own directory.
    EnterProgramDirectory();
    // Never destroyed: the program ends through its exit path with the
    // window still open.
    new QApplication(argc, argv);
    return ControllerMain();
}

}  // namespace

int main(int argc, char** argv) {
    HoldTerminateSignals();
    return ProgramEntry(argc, argv);
}
