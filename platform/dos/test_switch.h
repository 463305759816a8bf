#pragma once
// The test switch: what a test calls to set the DOS world up and make its calls misbehave on
// purpose. It exists only in the platform built with KOVELTRA_TEST_SWITCH (linked into test
// programs); the shipped programs have none of it.

#include "platform/dos/planned_faults.h"

#ifdef KOVELTRA_TEST_SWITCH
#include <cstdint>
#include <span>
#include <string>

/// The DOS world as at the start of a new program, on a host folder as drive C: (its root the
/// current directory): no open handle but 0-2 on the host's standard descriptors, no search,
/// all memory the program's, no last error, no return code, Ctrl-Break checking off, no
/// planned fault, nothing pretended.
void reset_dos_world(const std::string &drive_c_folder);
/// Have DOS handles 0, 1 and 2 stand for other host descriptors (a test's pipes or files).
void set_standard_descriptor(uint16_t handle, int host_descriptor);
/// Make standard input and/or output report themselves as the console without a terminal:
/// the screen is then display memory alone and keys come from `push_keys`.
void pretend_console(bool input_is_console, bool output_is_console);
/// Put keys into the BIOS keyboard buffer, as if typed.
void push_keys(std::span<const uint16_t> keys);
/// Give the display memory a size and blank it, cursor at the top left.
void set_screen_size(int rows, int columns);
#endif
