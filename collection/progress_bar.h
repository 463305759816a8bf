#pragma once
// The progress bar of the command-line form on a terminal's standard error: one line, redrawn
// in place at most ten times a second, cleared at the end.

#include <cstdint>
#include <string>

inline constexpr int64_t bar_redraw_ms = 100;

struct progress_counts {
  long long done = 0;    // archives finished, whatever their outcome
  long long total = 0;   // archives of the batch
  long long sectors = 0; // sectors in the images made so far
  int64_t elapsed_ms = 0;
};

/// The bar's text, at most `columns` - 1 characters, starting with CR and ending with the
/// erase to the end of the line: " 37/200 archives  47,360 sectors  12,034 sectors/s [###...]".
std::string progress_bar_text(const progress_counts &counts, int columns);
/// What clears the bar: CR and the erase to the end of the line.
inline constexpr char bar_clear_text[] = "\r\x1b[K";
