// The one table of messages: every error code's and every start-up message's text.

#include "services/base/error_messages.h"

#include <cstddef>

namespace {

struct error_entry {
  error_code code;
  const char *text;
};

constexpr error_entry error_texts[] = {
    {error::illegal_function_call, "Illegal function call"},
    {error::overflow, "Overflow"},
    {error::out_of_memory, "Out of memory"},
    {error::type_mismatch, "Type mismatch"},
    {error::out_of_string_space, "Out of string space"},
    {error::device_timeout, "Device timeout"},
    {error::device_fault, "Device fault"},
    {error::out_of_paper, "Out of paper"},
    {error::bad_file_name_or_number, "Bad file name or number"},
    {error::file_not_found, "File not found"},
    {error::file_already_open, "File already open"},
    {error::device_io_error, "Device I/O error"},
    {error::disk_full, "Disk full"},
    {error::input_past_end, "Input past end of file"},
    {error::bad_file_name, "Bad file name"},
    {error::too_many_files, "Too many files"},
    {error::device_unavailable, "Device unavailable"},
    {error::permission_denied, "Permission denied"},
    {error::disk_not_ready, "Disk not ready"},
    {error::disk_media_error, "Disk-media error"},
    {error::path_file_access_error, "Path/File access error"},
    {error::path_not_found, "Path not found"},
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

const char *startup_message_text(startup_message message) {
  return startup_texts[static_cast<size_t>(message)];
}
