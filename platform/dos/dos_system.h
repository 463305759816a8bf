#pragma once
// The small system services: the version (30h), the command tail, Ctrl-Break checking (33h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_records.h"

/// 30h: the DOS version (5.0 on the host unless the test switch says otherwise).
dos_version_number dos_version();

/// The command tail that started this program, without its length byte and its final CR.
std::string dos_command_tail();

/// The words of a command tail split at blanks, empty words left out: the arguments of a host
/// program, and the tools' own reading of their tail.
std::vector<std::string> split_command_tail(std::string_view tail);

/// 33h subfunctions 0 and 1: the extended Ctrl-Break checking flag.
bool dos_break_checking();
void dos_set_break_checking(bool on);

/// The program's own handler for a host signal that asks it to end, as its Ctrl-Break handler is
/// for INT 23h: the platform runs it once, after the DOS or BIOS call during which the signal
/// came, and the handler ends the program its own way by not returning. Without one, the
/// terminal is given back and the process dies of the signal.
void dos_set_ending_handler(void (*handler)(int signal_number));

// --- Inside the DOS room ------------------------------------------------------------------------

/// The command tail of a program started with these host arguments: joined by one blank.
void set_command_tail(int argc, char **argv);
