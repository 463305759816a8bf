#include "platform/bios/terminal_output.h"

#include <string_view>

#include "platform/ground/whole_write.h"

void terminal_write(int descriptor, const char *bytes, size_t length) {
  // A terminal that has gone takes nothing more: the rest is dropped.
  write_whole(descriptor, std::string_view(bytes, length));
}
