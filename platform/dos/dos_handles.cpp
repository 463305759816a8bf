// The handle table: DOS handles 0-19 name entries of a table of open files, as the job file
// table names system file table entries, so that duplicated handles share one file position.
// Handles 0-2 are the standard ones on host descriptors 0-2; 3 and 4 (AUX and PRN under DOS)
// stay closed, so new handles are given from 5 up.

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_files_internal.h"
#include "platform/dos/host_names.h"

namespace {

constexpr int handle_count = 20;
constexpr dos_handle first_free_handle = 5;

struct handle_state {
  std::array<open_file, handle_count> files{};
  std::array<int, handle_count> file_of{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int, 3> standard_descriptors{0, 1, 2};
  std::array<bool, 2> pretended_console{false, false};
};

handle_state &state() {
  static handle_state the_state;
  return the_state;
}

int free_file_slot() {
  for (int i = 0; i < handle_count; ++i)
    if (state().files[static_cast<size_t>(i)].handle_count == 0) return i;
  return -1;
}

void release(dos_handle handle) {
  int &slot = state().file_of[handle];
  if (slot < 0) return;
  open_file &file = state().files[static_cast<size_t>(slot)];
  if (--file.handle_count == 0 && file.owns_descriptor && file.descriptor >= 0)
    close(file.descriptor);
  slot = -1;
}

void attach(dos_handle handle, int slot) {
  state().file_of[handle] = slot;
  ++state().files[static_cast<size_t>(slot)].handle_count;
}

void open_standard_handle(dos_handle handle) {
  int descriptor = state().standard_descriptors[handle];
  if (fcntl(descriptor, F_GETFD) == -1) return;
  int slot = free_file_slot();
  open_file file;
  file.kind = open_kind::standard;
  file.descriptor = descriptor;
  file.owns_descriptor = false;
  file.standard_slot = handle;
  file.is_terminal = isatty(descriptor) == 1;
  file.is_null = !file.is_terminal && is_host_null_device(descriptor);
  state().files[static_cast<size_t>(slot)] = file;
  attach(handle, slot);
}

} // namespace

std::optional<dos_handle> add_handle(const open_file &file) {
  for (dos_handle handle = first_free_handle; handle < handle_count; ++handle) {
    if (state().file_of[handle] >= 0) continue;
    int slot = free_file_slot();
    state().files[static_cast<size_t>(slot)] = file;
    state().files[static_cast<size_t>(slot)].handle_count = 0;
    attach(handle, slot);
    return handle;
  }
  return std::nullopt;
}

open_file *file_of_handle(dos_handle handle) {
  if (handle >= handle_count || state().file_of[handle] < 0) return nullptr;
  return &state().files[static_cast<size_t>(state().file_of[handle])];
}

void reset_handles() {
  for (dos_handle handle = 0; handle < handle_count; ++handle)
    release(handle);
  for (dos_handle handle = 0; handle < 3; ++handle)
    open_standard_handle(handle);
}

void set_standard_host_descriptor(dos_handle handle, int descriptor) {
  if (handle > stderr_handle) return;
  state().standard_descriptors[handle] = descriptor;
  release(handle);
  open_standard_handle(handle);
}

void forget_standard_host_descriptors() {
  state().standard_descriptors = {0, 1, 2};
  state().pretended_console = {false, false};
}

int standard_host_descriptor(int standard_slot) {
  return state().standard_descriptors[static_cast<size_t>(standard_slot)];
}

void set_pretended_console(bool input, bool output) { state().pretended_console = {input, output}; }

bool pretends_console(int standard_slot) {
  if (standard_slot < 0) return false;
  return state().pretended_console[standard_slot == 0 ? 0 : 1];
}

int host_descriptor_of(uint16_t handle) {
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return -1;
  if (file->kind == open_kind::console_device) return standard_host_descriptor(1);
  return file->descriptor;
}

dos_result dos_close(dos_handle handle) {
  if (auto planned = planned_failure(dos_service::close)) return *planned;
  open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  bool last = file->handle_count == 1 && file->owns_descriptor && file->descriptor >= 0;
  int descriptor = file->descriptor;
  file->owns_descriptor = file->owns_descriptor && !last;
  release(handle);
  // The handle is free whatever close says; an I/O error reported only now still counts.
  if (last && close(descriptor) != 0 && errno != EINTR)
    return dos_failure_of_errno(errno, host_step::other, false);
  return {};
}

dos_result dos_duplicate_handle(dos_handle handle) {
  if (file_of_handle(handle) == nullptr) return dos_failure(dos_error::invalid_handle);
  for (dos_handle copy = first_free_handle; copy < handle_count; ++copy) {
    if (state().file_of[copy] >= 0) continue;
    attach(copy, state().file_of[handle]);
    dos_result result;
    result.value = copy;
    return result;
  }
  return dos_failure(dos_error::too_many_open_files);
}

dos_result dos_force_duplicate_handle(dos_handle handle, dos_handle target) {
  if (file_of_handle(handle) == nullptr || target >= handle_count)
    return dos_failure(dos_error::invalid_handle);
  if (handle == target) return {};
  int slot = state().file_of[handle];
  release(target);
  attach(target, slot);
  return {};
}
