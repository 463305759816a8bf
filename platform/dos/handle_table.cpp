// The handle table: DOS handles 0-19 name entries of a table of open files, as the job file
// table names system file table entries, so that duplicated handles share one file position.
// Handles 0-2 are the standard ones on host descriptors 0-2; 3 and 4 (AUX and PRN under DOS)
// stay closed, so new handles are given from 5 up.

#include "platform/dos/handle_table.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/host_descriptors.h"

namespace {

// Two tables work together: file_of gives each handle its slot in files, or -1 when closed, and
// each slot counts the handles that name it, 0 meaning free. Opening fills a free slot and
// attaches a handle, duplicating attaches one more to the same slot, and releasing the last one
// empties it. Handles 0-2 are closed too until reset_handles opens them.
constexpr dos_handle first_free_handle = 5;

struct handle_state {
  std::array<open_file, handle_count> files{};
  std::array<int, handle_count> file_of{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int, 3> standard_descriptors{0, 1, 2};
};

handle_state &state() {
  static handle_state the_state;
  return the_state;
}

// Callers use the slot unchecked. A used slot has at least one handle and both tables are equally
// long, so while some handle is closed a slot is free.
int free_file_slot() {
  for (size_t i = 0; i < handle_count; ++i)
    if (state().files[i].handle_count == 0) return static_cast<int>(i);
  return -1;
}

std::optional<dos_handle> free_handle() {
  for (dos_handle handle = first_free_handle; handle < handle_count; ++handle)
    if (state().file_of[handle] < 0) return handle;
  return std::nullopt;
}

void attach(dos_handle handle, int slot) {
  state().file_of[handle] = slot;
  ++state().files[static_cast<size_t>(slot)].handle_count;
}

void open_standard_handle(dos_handle handle) {
  int descriptor = state().standard_descriptors[handle];
  // A descriptor the host left closed leaves its DOS handle closed as well.
  if (fcntl(descriptor, F_GETFD) == -1) return;
  int slot = free_file_slot();
  open_file file;
  file.kind = open_kind::standard;
  file.descriptor = descriptor;
  // Releasing the handle must leave the host's descriptor open, so that a later reset can open the
  // handle on it again.
  file.owns_descriptor = false;
  file.standard.slot = handle;
  file.standard.is_terminal = isatty(descriptor) == 1;
  file.standard.is_null = !file.standard.is_terminal && is_host_null_device(descriptor);
  state().files[static_cast<size_t>(slot)] = file;
  attach(handle, slot);
}

} // namespace

void release_handle(dos_handle handle) {
  int &slot = state().file_of[handle];
  if (slot < 0) return;
  open_file &file = state().files[static_cast<size_t>(slot)];
  if (--file.handle_count == 0) {
    if (file.owns_descriptor && file.descriptor >= 0) close(file.descriptor);
    file = open_file{};
  }
  slot = -1;
}

std::optional<dos_handle> add_handle(const open_file &file) {
  const std::optional<dos_handle> handle = free_handle();
  if (!handle) return std::nullopt;
  int slot = free_file_slot();
  state().files[static_cast<size_t>(slot)] = file;
  // The count in the caller's record is discarded, as attach counts the new handle itself.
  state().files[static_cast<size_t>(slot)].handle_count = 0;
  attach(*handle, slot);
  return handle;
}

std::optional<dos_handle> add_duplicate_handle(dos_handle handle) {
  const std::optional<dos_handle> copy = free_handle();
  if (copy) attach(*copy, state().file_of[handle]);
  return copy;
}

// The source must be open, since its slot serves as an index. Releasing the target first lets its
// old file close if no other handle names it.
void attach_duplicate_handle(dos_handle handle, dos_handle target) {
  int slot = state().file_of[handle];
  release_handle(target);
  attach(target, slot);
}

open_file *file_of_handle(dos_handle handle) {
  if (handle >= handle_count || state().file_of[handle] < 0) return nullptr;
  return &state().files[static_cast<size_t>(state().file_of[handle])];
}

void reset_handles() {
  // With every slot freed first, handles 0-2 take the lowest ones: if descriptor 0 is closed,
  // handle 1 gets slot 0.
  for (dos_handle handle = 0; handle < handle_count; ++handle)
    release_handle(handle);
  for (dos_handle handle = 0; handle < 3; ++handle)
    open_standard_handle(handle);
}

int standard_host_descriptor(int standard_slot) {
  return state().standard_descriptors[static_cast<size_t>(standard_slot)];
}

int host_descriptor_of(dos_handle handle) {
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return -1;
  // Console output goes to the host descriptor set for slot 1, even when DOS handle 1 has been
  // duplicated onto another file.
  if (file->kind == open_kind::console_device) return standard_host_descriptor(1);
  return file->descriptor;
}

#ifdef KOVELTRA_TEST_SWITCH
void set_standard_host_descriptor(dos_handle handle, int descriptor) {
  if (handle > stderr_handle) return;
  state().standard_descriptors[handle] = descriptor;
  release_handle(handle);
  open_standard_handle(handle);
}

// Handles already open keep their descriptors; the restored numbers count from the next opening.
void forget_standard_host_descriptors() { state().standard_descriptors = {0, 1, 2}; }
#endif
