// DOS failures and critical errors (INT 24h) as the program's error codes. The program answers
// INT 24h itself: the user is never asked to abort, retry or fail.

#include "services/files/dos_failures.h"

#include "services/base/program_stop.h"

namespace {
bool sharing_or_lock_violation() {
  if (!extended_errors_available()) return false;
  const uint16_t extended = dos_extended_error();
  return extended == dos_error::sharing_violation || extended == dos_error::lock_violation;
}
} // namespace

bool extended_errors_available() { return dos_version().major >= 3; }

error_code access_refusal_code() {
  return sharing_or_lock_violation() ? error::permission_denied : error::path_file_access_error;
}

void fail_if_critical(const dos_result &result) {
  if (result.critical) fail_on_critical_error(result);
}

void fail_on_critical_error(const dos_result &result) {
  if (sharing_or_lock_violation()) fail(error::permission_denied);
  switch (result.critical_code) {
  case critical_error::write_protect:
    fail(error::permission_denied);
  case critical_error::unknown_unit:
    fail(error::device_unavailable);
  case critical_error::out_of_paper:
    fail(error::out_of_paper);
  case critical_error::write_fault:
    fail(error::device_fault);
  case critical_error::not_ready:
    fail(result.critical_on_device ? error::device_timeout : error::disk_not_ready);
  case critical_error::unknown_media:
    if (!result.critical_on_device) fail(error::disk_media_error);
    break;
  default:
    break;
  }
  fail(error::device_io_error);
}
