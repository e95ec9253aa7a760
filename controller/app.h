// The desktop program as a whole: start-up in its fixed order, the event
// loop, and the end of the program.
#pragma once

// Runs the controller in the program directory, with the QApplication
// created: start-up, window, first worker, 1 Hz timer, then the event loop.
// Ends the process itself, with status 0 when the window is closed or the
// system asks the program to terminate (SIGTERM, SIGINT, SIGHUP).
int ControllerMain();

// Holds back SIGTERM, SIGINT and SIGHUP until ControllerMain catches them, so
// that a request to terminate that comes during the start-up ends the
// program through its exit path, not at once. The first thing main does.
void HoldTerminateSignals();
