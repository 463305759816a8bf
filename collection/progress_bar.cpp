// The progress bar's text.

#include "collection/progress_bar.h"

#include <array>
#include <cstdio>

#include "collection/dialogue_outcome.h"

namespace {

constexpr int least_bar_cells = 10;
constexpr long long sectors_per_archive = 1280; // a side, for the part of an archive done
constexpr char field_gap[] = "  ";

std::string time_text(long long seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

// The time left at the rate so far, by the archives done and the parts of those running.
std::string time_left(const progress_counts &counts) {
  const double done = static_cast<double>(counts.done) +
                      static_cast<double>(counts.running_sectors) / sectors_per_archive;
  if (done <= 0 || counts.elapsed_ms <= 0 || counts.done >= counts.total) return "";
  const double left_ms =
      static_cast<double>(counts.elapsed_ms) * (static_cast<double>(counts.total) - done) / done;
  return time_text(static_cast<long long>(left_ms / 1000 + 0.5)) + " left";
}

} // namespace

std::string progress_bar_text(const progress_counts &counts, int columns) {
  const int room = columns - 1;
  const long long rate = counts.elapsed_ms > 0 ? counts.sectors * 1000 / counts.elapsed_ms : 0;
  // In the order shown; `rank` is the order in which they are kept when room runs short.
  struct field {
    std::string text;
    int rank;
    bool kept = false;
  };
  std::array<field, 4> fields = {{
      {with_thousands(counts.done) + "/" + with_thousands(counts.total) + " archives", 0},
      {with_thousands(counts.sectors) + " sectors", 3},
      {with_thousands(rate) + " sectors/s", 2},
      {time_left(counts), 1},
  }};
  // Kept by rank until one does not fit; the cells only when every field is there.
  int used = 0;
  bool all_kept = true;
  for (int rank = 0; rank < 4 && all_kept; ++rank)
    for (field &f : fields) {
      if (f.rank != rank || f.text.empty()) continue;
      const int width = static_cast<int>(f.text.size()) + (used > 0 ? 2 : 0);
      if (used + width > room) {
        all_kept = false;
        break;
      }
      f.kept = true;
      used += width;
    }
  std::string text;
  for (const field &f : fields) {
    if (!f.kept) continue;
    if (!text.empty()) text += field_gap;
    text += f.text;
  }
  if (all_kept && counts.total > 0) {
    const int cells = room - static_cast<int>(text.size()) - 4; // the gap and the brackets
    if (cells >= least_bar_cells) {
      const int filled = static_cast<int>(counts.done * cells / counts.total);
      text += "  [" + std::string(static_cast<size_t>(filled), '#') +
              std::string(static_cast<size_t>(cells - filled), '.') + "]";
    }
  }
  return "\r" + text + "\x1b[K\r";
}
