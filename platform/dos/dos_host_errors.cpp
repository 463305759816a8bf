// Host errno values turned into what DOS would have said, right where a host call fails.
//
//   ENOENT                  2  file not found; 3 on a walk (a folder of the name is missing)
//   ENOTDIR                 3  path not found; 2 on a start
//   ENAMETOOLONG ELOOP      3  path not found; 5 on a start
//   ENOMEM E2BIG            8  on a start (not enough memory), else 5
//   ENOEXEC                 11 on a start (bad format), else 5
//   EACCES EPERM EISDIR     5  access denied
//   ETXTBSY EBUSY           5  with extended error 20h (sharing violation)
//   EAGAIN (a lock)         5  with extended error 21h (lock violation)
//   ENOSPC EDQUOT (create)  5  with extended error 52h (no room for a directory entry)
//   EMFILE ENFILE           4  no free handle, on a walk and a start too
//   EBADF                   6  invalid handle
//   EROFS                   critical 00h write-protect
//   ENXIO ENODEV            critical 02h not ready
//   EIO                     critical 0Bh read fault, 0Ah write fault, else 0Ch general failure
//   anything else           5  access denied
// A walk and a start tell apart only the codes of the first five lines and of EMFILE ENFILE:
// anything else there is a plain 5. A full disk on a write is no error at all but a short count;
// the write service sees to that.

#include "platform/dos/dos_host_errors.h"

#include <cerrno>
#include <optional>

namespace {

// A failure before it is raised: a DOS error with its extended error, or a critical error.
struct host_failure {
  uint16_t error = dos_error::access_denied;
  uint16_t extended = 0;
  bool critical = false;
  uint8_t critical_code = 0;
};

host_failure plain(uint16_t error, uint16_t extended = 0) { return {error, extended, false, 0}; }
host_failure critical(uint8_t code) { return {dos_error::none, 0, true, code}; }

uint8_t critical_code_of_io_error(host_step step) {
  if (step == host_step::read) return critical_error::read_fault;
  if (step == host_step::write) return critical_error::write_fault;
  return critical_error::general_failure;
}

// The codes of a name and of a program, which every step tells apart.
std::optional<host_failure> name_or_program_failure(int error, host_step step) {
  const bool start = step == host_step::start;
  switch (error) {
  case ENOENT:
    return plain(step == host_step::walk ? dos_error::path_not_found : dos_error::file_not_found);
  case ENOTDIR:
    return plain(start ? dos_error::file_not_found : dos_error::path_not_found);
  case ENAMETOOLONG:
  case ELOOP:
    return plain(start ? dos_error::access_denied : dos_error::path_not_found);
  case ENOMEM:
  case E2BIG:
    return plain(start ? dos_error::not_enough_memory : dos_error::access_denied);
  case ENOEXEC:
    return plain(start ? dos_error::bad_format : dos_error::access_denied);
  case EMFILE:
  case ENFILE:
    return plain(dos_error::too_many_open_files);
  default:
    return std::nullopt;
  }
}

host_failure host_failure_of(int error, host_step step) {
  if (std::optional<host_failure> named = name_or_program_failure(error, step)) return *named;
  if (step == host_step::walk || step == host_step::start) return plain(dos_error::access_denied);
  switch (error) {
  case EBADF:
    return plain(dos_error::invalid_handle);
  case ETXTBSY:
  case EBUSY:
    return plain(dos_error::access_denied, dos_error::sharing_violation);
  case EAGAIN:
    return plain(dos_error::access_denied, dos_error::lock_violation);
  case ENOSPC:
  case EDQUOT:
    if (step == host_step::create) return plain(dos_error::access_denied, dos_error::cannot_make);
    return plain(dos_error::access_denied);
  case EROFS:
    return critical(critical_error::write_protect);
  case ENXIO:
  case ENODEV:
    return critical(critical_error::not_ready);
  case EIO:
    return critical(critical_code_of_io_error(step));
  default:
    return plain(dos_error::access_denied);
  }
}

} // namespace

dos_result dos_failure_of_errno(int error, host_step step, bool on_device) {
  const host_failure failure = host_failure_of(error, step);
  if (failure.critical) return dos_critical(failure.critical_code, on_device);
  return dos_failure(failure.error, failure.extended);
}

uint16_t dos_error_of_errno(int error, host_step step) {
  return host_failure_of(error, step).error;
}
