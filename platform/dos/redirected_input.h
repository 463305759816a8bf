#pragma once
// Inside the DOS room: the standard input when it is not a terminal.

#include <cstdint>
#include <span>

#include "platform/dos/dos_result.h"

struct open_file;

/// Whether reads of an open file are those of the program's redirected standard input (the
/// standard handle 0 it was given, when that is not the console).
bool reads_as_redirected_input(const open_file &file);
/// 3Fh on the redirected standard input: the host's bytes, a lone LF read as CR LF.
dos_result read_redirected_input(open_file &file, std::span<uint8_t> buffer);
