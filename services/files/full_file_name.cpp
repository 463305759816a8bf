// The file-name rules: what a typed name becomes before DOS sees it. DOS makes the full name
// itself (60h), the same way for every call of every program, so the name the converter checks
// and keeps on a channel is the one that the interpreter and the SAP tool reach.

#include "services/files/full_file_name.h"

#include <utility>

#include "platform/dos.h"
#include "services/base/program_stop.h"

full_name_result full_file_name(std::string_view text) {
  dos_full_name full = dos_true_name(text);
  if (full.error == dos_error::invalid_drive) fail(error::device_unavailable);
  if (full.error != dos_error::none) fail(error::bad_file_name);
  return {std::move(full.name), full.wildcard};
}
