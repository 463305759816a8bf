// Host errno values turned into what DOS would have said, right where a host call fails.
//
//   ENOENT                  2  file not found
//   ENOTDIR ENAMETOOLONG    3  path not found
//   EACCES EPERM EISDIR     5  access denied
//   ETXTBSY EBUSY           5  with extended error 20h (sharing violation)
//   EAGAIN (a lock)         5  with extended error 21h (lock violation)
//   ENOSPC EDQUOT (create)  5  with extended error 52h (no room for a directory entry)
//   EMFILE ENFILE           4  no free handle
//   EBADF                   6  invalid handle
//   EROFS                   critical 00h write-protect
//   ENXIO ENODEV            critical 02h not ready
//   EIO                     critical 0Bh read fault, 0Ah write fault, else 0Ch general failure
//   anything else           5  access denied
// A full disk on a write is no error at all but a short count; the write service sees to that.

#include "platform/dos/dos_host_errors.h"

#include <cerrno>

namespace {

uint8_t critical_code_of_io_error(host_step step) {
  if (step == host_step::read) return critical_error::read_fault;
  if (step == host_step::write) return critical_error::write_fault;
  return critical_error::general_failure;
}

} // namespace

dos_result dos_failure_of_errno(int error, host_step step, bool on_device) {
  switch (error) {
  case ENOENT:
    return dos_failure(dos_error::file_not_found);
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return dos_failure(dos_error::path_not_found);
  case EMFILE:
  case ENFILE:
    return dos_failure(dos_error::too_many_open_files);
  case EBADF:
    return dos_failure(dos_error::invalid_handle);
  case ETXTBSY:
  case EBUSY:
    return dos_failure(dos_error::access_denied, dos_error::sharing_violation);
  case EAGAIN:
    return dos_failure(dos_error::access_denied, dos_error::lock_violation);
  case ENOSPC:
  case EDQUOT:
    if (step == host_step::create)
      return dos_failure(dos_error::access_denied, dos_error::cannot_make);
    return dos_failure(dos_error::access_denied);
  case EROFS:
    return dos_critical(critical_error::write_protect, on_device);
  case ENXIO:
  case ENODEV:
    return dos_critical(critical_error::not_ready, on_device);
  case EIO:
    return dos_critical(critical_code_of_io_error(step), on_device);
  default:
    return dos_failure(dos_error::access_denied);
  }
}
