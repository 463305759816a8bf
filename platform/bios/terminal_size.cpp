/*
 * Asks the kernel afresh on each call, keeping no size between calls.
 */
#include "platform/bios/terminal_size.h"

#include <sys/ioctl.h>

std::optional<screen_position> terminal_window_size(int descriptor) {
  winsize size{};
  if (ioctl(descriptor, TIOCGWINSZ, &size) < 0 || size.ws_row == 0 || size.ws_col == 0)
    return std::nullopt;
  // Counts, not a position: 24 rows of 80 columns give {24, 80}.
  return screen_position{size.ws_row, size.ws_col};
}
