// The message of each error code, as the fatal error report shows it.

#include "services/program_end.h"

const char *error_message(error_code code) {
  switch (code) {
  case error::illegal_function_call:
    return "Illegal function call";
  case error::overflow:
    return "Overflow";
  case error::out_of_memory:
    return "Out of memory";
  case error::type_mismatch:
    return "Type mismatch";
  case error::out_of_string_space:
    return "Out of string space";
  case error::device_timeout:
    return "Device timeout";
  case error::device_fault:
    return "Device fault";
  case error::out_of_paper:
    return "Out of paper";
  case error::bad_file_name_or_number:
    return "Bad file name or number";
  case error::file_not_found:
    return "File not found";
  case error::file_already_open:
    return "File already open";
  case error::device_io_error:
    return "Device I/O error";
  case error::disk_full:
    return "Disk full";
  case error::input_past_end:
    return "Input past end of file";
  case error::bad_file_name:
    return "Bad file name";
  case error::too_many_files:
    return "Too many files";
  case error::device_unavailable:
    return "Device unavailable";
  case error::permission_denied:
    return "Permission denied";
  case error::disk_not_ready:
    return "Disk not ready";
  case error::disk_media_error:
    return "Disk-media error";
  case error::path_file_access_error:
    return "Path/File access error";
  case error::path_not_found:
    return "Path not found";
  default:
    return "Unprintable error";
  }
}
