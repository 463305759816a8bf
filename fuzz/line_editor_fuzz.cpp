// Any bytes as BIOS keys (two bytes a key, low byte first, then Enter), typed at a prompt on
// a screen of 25 rows and 20 to 80 columns chosen by the first byte: the line never passes
// 255 characters, and after Enter the screen shows the prompt, the line right after it, and
// blanks after that down to the bottom of the editing area. Ctrl-C and Ctrl-Break stop the run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/bios.h"
#include "platform/dos/test_switch.h"
#include "services/base/program_stop.h"
#include "services/console/console_output.h"
#include "services/console/line_editor.h"
#include "tests/support/program_state.h"

namespace {

constexpr std::string_view prompt = "> ";
constexpr uint16_t enter_key = 0x1C0D;
constexpr int rows = 25;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_drive_c(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int columns = 20 + data[0] % 61;
  std::vector<uint16_t> keys;
  for (size_t at = 1; at + 1 < size; at += 2)
    keys.push_back(static_cast<uint16_t>(data[at] | data[at + 1] << 8));
  keys.push_back(enter_key);

  bios_flush_keyboard();
  pretend_console(true, true);
  set_screen_size(rows, columns);
  reset_program_state();
  start_console_output();
  show_text(prompt, false);
  push_keys(keys);

  std::string line;
  try {
    line = edit_line();
  } catch (const program_stop &stop) {
    fuzz_check(stop.why == program_stop::kind::break_key,
               "the editor stopped other than by a break");
    return 0;
  }
  fuzz_check(line.size() <= static_cast<size_t>(longest_line_chars), "a line of more than 255");

  const std::string shown = std::string(prompt) + line;
  const int area_cells = (rows - 1) * columns; // the bottom row holds the key labels
  for (int cell = 0; cell < area_cells; ++cell) {
    const uint8_t expected = static_cast<size_t>(cell) < shown.size()
                                 ? static_cast<uint8_t>(shown[static_cast<size_t>(cell)])
                                 : ' ';
    fuzz_check(screen_cell(cell / columns, cell % columns) == expected,
               "the screen does not show the prompt and the line");
  }
  return 0;
}
