// Close (3Eh) and duplicate (45h, 46h) on the handle table.

#include "platform/dos/dos_handles.h"

#include <cerrno>
#include <unistd.h>

#include "platform/dos/dos_host_errors.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/planned_faults.h"

// Closing and duplicating check the handle against the shared table first, then change it. The
// host descriptor is closed here only with the last handle of a file that owns it.
dos_result dos_close(dos_handle handle) {
  if (auto planned = planned_failure(dos_service::close)) return *planned;
  open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  bool last = file->handle_count == 1 && file->owns_descriptor && file->descriptor >= 0;
  int descriptor = file->descriptor;
  // Ownership is dropped before release_handle because the close below is done here, where its
  // errno can be reported. With handle_count at 2, last is false and ownership stays.
  file->owns_descriptor = file->owns_descriptor && !last;
  release_handle(handle);
  // The handle is free whatever close says; an I/O error reported only now still counts.
  if (last && close(descriptor) != 0 && errno != EINTR)
    return dos_failure_of_errno(errno, host_step::other, false);
  return {};
}

dos_result dos_duplicate_handle(dos_handle handle) {
  if (file_of_handle(handle) == nullptr) return dos_failure(dos_error::invalid_handle);
  const std::optional<dos_handle> copy = add_duplicate_handle(handle);
  if (!copy) return dos_failure(dos_error::too_many_open_files);
  return dos_value(*copy);
}

dos_result dos_force_duplicate_handle(dos_handle handle, dos_handle target) {
  if (file_of_handle(handle) == nullptr || target >= handle_count)
    return dos_failure(dos_error::invalid_handle);
  // Attaching closes the target first, which here would be the source itself, so equal handles
  // succeed untouched.
  if (handle == target) return {};
  attach_duplicate_handle(handle, target);
  return {};
}
