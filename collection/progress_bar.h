#pragma once
// The progress bar of the collection form on a terminal's standard error: one line of whole
// fields, redrawn in place at most ten times a second and right after each batch of report
// lines, cleared before each of them and at the end.

#include <cstdint>
#include <string>

inline constexpr int64_t bar_redraw_ms = 100;

struct progress_counts {
  long long done = 0;            // archives finished, whatever their outcome
  long long total = 0;           // archives of the collection run
  long long sectors = 0;         // sectors written so far, those of running conversions too
  long long running_sectors = 0; // the part of `sectors` in conversions still running
  int64_t elapsed_ms = 0;
};

/// The bar's text for a terminal of `columns`: CR, the fields that fit in `columns` - 1
/// (the archives done of all first, then the time left, the rate, the sectors and the bar's
/// cells; a field that does not fit is left out whole), the erase to the end of the line, and
/// CR again, so that the cursor stays at the bar's start: what the terminal echoes lands on
/// the bar, and a terminal that rewraps the line on a resize keeps the cursor on its first
/// row, from which `bar_clear_text` erases it all.
///   "\r37/200 archives  47,360 sectors  12,034 sectors/s  0:12 left  [###....]\x1b[K\r"
std::string progress_bar_text(const progress_counts &counts, int columns);
/// What clears the bar: CR and the erase to the end of the screen.
inline constexpr char bar_clear_text[] = "\r\x1b[J";
