#pragma once
// The scan for the first byte that the line form of a channel treats specially: CR, LF, NUL,
// and Ctrl-Z when it ends the data. Most of a dump line is a run of other bytes.

#include <cstddef>
#include <string_view>

/// Where the first CR, LF, NUL (or Ctrl-Z, when `ctrl_z_stops`) stands in `bytes`;
/// `bytes.size()` when there is none. A byte at a time.
size_t find_line_stop_portable(std::string_view bytes, bool ctrl_z_stops);

#if defined(__SSE2__)
/// `find_line_stop_portable`, sixteen bytes at a time.
size_t find_line_stop_sse2(std::string_view bytes, bool ctrl_z_stops);
#endif

/// `find_line_stop_portable`, by the fastest way this build has.
inline size_t find_line_stop(std::string_view bytes, bool ctrl_z_stops) {
#if defined(__SSE2__)
  return find_line_stop_sse2(bytes, ctrl_z_stops);
#else
  return find_line_stop_portable(bytes, ctrl_z_stops);
#endif
}
