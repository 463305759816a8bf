// The one table of messages: every error code's and every start-up message's text.

#include "services/error_messages.h"

#include <cstdint>

namespace {

// Turns an error code or start-up value into fixed text by a linear search of one constant table.
// Both public functions go through message_text, each passing its own kind and fallback text. Kind
// and number together form the key, so the same number can appear in both groups without a clash.
// The results point to string literals, so callers may keep them and must not free them.
enum class message_kind : uint8_t { error_code, startup };

struct message_entry {
  message_kind kind;
  uint8_t number; // the error code, or the start-up message's value
  const char *text;
};

// The braces refuse a narrowing conversion, so an integer error_code type wider than 8 bits would
// not compile here.
constexpr message_entry error_entry(error_code code, const char *text) {
  return {message_kind::error_code, code, text};
}

// The cast keeps the low 8 bits, so start-up values must stay within 0 to 255 to remain distinct.
constexpr message_entry startup_entry(startup_message message, const char *text) {
  return {message_kind::startup, static_cast<uint8_t>(message), text};
}

constexpr message_entry messages[] = {
    error_entry(error::illegal_function_call, "Illegal function call"),
    error_entry(error::overflow, "Overflow"),
    error_entry(error::out_of_memory, "Out of memory"),
    error_entry(error::type_mismatch, "Type mismatch"),
    error_entry(error::out_of_string_space, "Out of string space"),
    error_entry(error::device_timeout, "Device timeout"),
    error_entry(error::device_fault, "Device fault"),
    error_entry(error::out_of_paper, "Out of paper"),
    error_entry(error::bad_file_name_or_number, "Bad file name or number"),
    error_entry(error::file_not_found, "File not found"),
    error_entry(error::file_already_open, "File already open"),
    error_entry(error::device_io_error, "Device I/O error"),
    error_entry(error::disk_full, "Disk full"),
    error_entry(error::input_past_end, "Input past end of file"),
    error_entry(error::bad_file_name, "Bad file name"),
    error_entry(error::too_many_files, "Too many files"),
    error_entry(error::device_unavailable, "Device unavailable"),
    error_entry(error::permission_denied, "Permission denied"),
    error_entry(error::disk_not_ready, "Disk not ready"),
    error_entry(error::disk_media_error, "Disk-media error"),
    error_entry(error::path_file_access_error, "Path/File access error"),
    error_entry(error::path_not_found, "Path not found"),
    startup_entry(startup_message::requires_dos_2_10, "Requires DOS 2.10 or later"),
    startup_entry(startup_message::out_of_memory, "Out of memory"),
    startup_entry(startup_message::memory_arena_error, "DOS memory-arena error"),
    startup_entry(startup_message::far_heap_corrupt, "Far heap corrupt"),
};

// The scan runs from the top, so the first of two rows with the same key wins. Without a match the
// caller gets its own fallback pointer back.
const char *message_text(message_kind kind, uint8_t number, const char *otherwise) {
  for (const message_entry &entry : messages) {
    if (entry.kind == kind && entry.number == number) return entry.text;
  }
  return otherwise;
}

} // namespace

const char *error_message(error_code code) {
  return message_text(message_kind::error_code, code, "Unprintable error");
}

// The fallback equals the text of the out_of_memory row, so the text alone does not tell an
// unlisted value from that one.
const char *startup_message_text(startup_message message) {
  return message_text(message_kind::startup, static_cast<uint8_t>(message), "Out of memory");
}
