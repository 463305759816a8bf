#pragma once
// The DOS world of a program: set up at its start, from nothing.

#include <string>

/// Set the little world up for this process: drive C: is the folder it was started in (opened
/// as "." first of all), Z: the folder of the running executable once it is seen to hold that
/// file, the command tail is the arguments joined by one blank, and every signal whose default
/// would end the process is caught. A Z: that does not hold the program is a failure to start:
/// a line on standard error and exit code 2, before anything is done. Called first thing by
/// every program's main.
void dos_start_program(int argc, char **argv);

// --- Inside the DOS room ------------------------------------------------------------------------

/// Every service as at a program's start, on `drive_c_folder` as drive C: and the folder of the
/// executable as Z:: the standard handles alone open, no search, all memory the program's, no
/// last error, no return code, Ctrl-Break checking off, no key byte owed.
void start_dos_world(const std::string &drive_c_folder);
