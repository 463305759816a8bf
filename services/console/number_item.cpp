// Number items: " 21 ", "-5 ", "-32768 ".

#include "services/console/number_item.h"

#include "services/console/console_output.h"

std::string number_item(int16_t value) {
  // Widen first: -(-32768) does not fit in 16 bits.
  int32_t wide = value;
  std::string item(1, wide < 0 ? '-' : ' ');
  item += std::to_string(wide < 0 ? -wide : wide);
  item += ' ';
  return item;
}

void show_integer(int16_t value, bool end_of_line) { show_text(number_item(value), end_of_line); }
