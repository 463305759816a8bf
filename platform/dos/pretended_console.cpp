// Which of standard input and output pretends to be the console: test builds only.

#ifdef KOVELTRA_TEST_SWITCH

#include "platform/dos/pretended_console.h"

#include <array>

namespace {

std::array<bool, 2> pretended{false, false}; // standard input; standard output and error

} // namespace

void set_pretended_console(bool input, bool output) { pretended = {input, output}; }

bool pretends_console(int standard_slot) {
  if (standard_slot < 0) return false;
  return pretended[standard_slot == 0 ? 0 : 1];
}

#endif
