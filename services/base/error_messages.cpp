// The messages: each error code's from the one list in error_codes.h, each start-up message's.

#include "services/base/error_messages.h"

#include <cstddef>

namespace {

struct error_entry {
  error_code code;
  const char *text;
};

constexpr error_entry error_texts[] = {
#define KOVELTRA_ERROR_TEXT(name, code, message) {error::name, message},
    KOVELTRA_ERROR_CODES(KOVELTRA_ERROR_TEXT)
#undef KOVELTRA_ERROR_TEXT
};

// In the order of startup_message.
constexpr const char *startup_texts[] = {
    "Requires DOS 2.10 or later",
    "Out of memory",
    "DOS memory-arena error",
    "Far heap corrupt",
};

} // namespace

const char *error_message(error_code code) {
  for (const error_entry &entry : error_texts) {
    if (entry.code == code) return entry.text;
  }
  return "Unprintable error";
}

std::optional<error_code> error_code_of_message(std::string_view message) {
  for (const error_entry &entry : error_texts) {
    if (entry.text == message) return entry.code;
  }
  return std::nullopt;
}

const char *startup_message_text(startup_message message) {
  return startup_texts[static_cast<size_t>(message)];
}
