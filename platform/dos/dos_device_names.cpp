// The device names: in every folder, with any extension, in any case.

#include "platform/dos/dos_device_names.h"

#include <array>
#include <string>

#include "platform/dos/ascii_case.h"

namespace {

// The name part of the last component, up to its dot, upper-cased.
std::string device_part_of(std::string_view full_name) {
  full_name = full_name.substr(0, full_name.find('\0'));
  size_t start = full_name.find_last_of("\\/:");
  std::string_view last = start == std::string_view::npos ? full_name : full_name.substr(start + 1);
  return upper_ascii(last.substr(0, last.find('.')));
}

} // namespace

device_kind device_of_name(std::string_view full_name) {
  static constexpr std::array<std::string_view, 9> absent = {"AUX",  "PRN",  "COM1", "COM2", "COM3",
                                                             "COM4", "LPT1", "LPT2", "LPT3"};
  const std::string part = device_part_of(full_name);
  if (part == "CON") return device_kind::console;
  if (part == "NUL") return device_kind::null;
  for (std::string_view name : absent)
    if (part == name) return device_kind::absent;
  return device_kind::none;
}
