// The progress bar's text.

#include "collection/progress_bar.h"

#include "collection/dialogue_outcome.h"

namespace {

// Builds the bar's line from the counts alone; below this many cells the bar is left out and the
// figures stand by themselves.
constexpr int least_bar_cells = 10;

} // namespace

std::string progress_bar_text(const progress_counts &counts, int columns) {
  const long long rate = counts.elapsed_ms > 0 ? counts.sectors * 1000 / counts.elapsed_ms : 0;
  std::string text = with_thousands(counts.done) + "/" + with_thousands(counts.total) +
                     " archives  " + with_thousands(counts.sectors) + " sectors  " +
                     with_thousands(rate) + " sectors/s";
  // One column stays free so the line does not wrap, and three go to " [" and "]". With 80 columns
  // and 49 characters of figures, 27 cells remain; 37 of 200 archives fill 37 * 27 / 200 = 4.
  // `done` must not exceed `total`.
  const int room = columns - 1 - static_cast<int>(text.size()) - 3;
  if (room >= least_bar_cells && counts.total > 0) {
    const int filled = static_cast<int>(counts.done * room / counts.total);
    text += " [" + std::string(static_cast<size_t>(filled), '#') +
            std::string(static_cast<size_t>(room - filled), '.') + "]";
  } else if (static_cast<int>(text.size()) > columns - 1) {
    text.resize(static_cast<size_t>(columns > 1 ? columns - 1 : 0));
  }
  return "\r" + text + "\x1b[K";
}
