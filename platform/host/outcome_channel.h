#pragma once
// The outcome channel: how a dialogue started by the collection form tells its ending line.
// The parent names a descriptor of the child's own in the environment entry
// KOVELTRA_OUTCOME_FD; the dialogue writes each ending line it shows there (the closing line,
// a fatal report, a start-up message), one line a write, ended by LF. Its standard output is
// the null device, so nothing else of the dialogue costs a host call.

#include <string>
#include <string_view>

inline constexpr int child_outcome_descriptor = 3;
inline constexpr std::string_view outcome_variable = "KOVELTRA_OUTCOME_FD";

/// Take the descriptor that the environment names, if it is open, and drop the entry, so that
/// no program the dialogue starts sees it. Call before the DOS world reads the environment.
void take_outcome_channel();
/// One ending line (code page 437, no line end) to the channel taken; nothing without one.
void write_outcome_line(std::string_view line);

/// The parent's side: an anonymous in-memory file for a child's channel (or its standard
/// error); -1 when none can be made.
int make_capture_file(const char *purpose);
/// Everything written to a capture file so far, from its start.
std::string read_capture_file(int descriptor);
