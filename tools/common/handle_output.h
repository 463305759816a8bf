#pragma once
// Writing the tools' text to a DOS handle.

#include <string_view>

#include "platform/dos.h"

/// Write all of `text` to `handle`; false when DOS refused or wrote less (a full disk).
bool write_text(dos_handle handle, std::string_view text);
/// Write `text` and CR LF to standard error, as the tools report their errors.
void write_error_line(std::string_view text);
