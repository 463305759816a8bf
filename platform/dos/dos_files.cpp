// Files: create (3Ch), open (3Dh), read (3Fh), write (40h), delete (41h) and seek (42h) on host
// files, and the same calls on the devices that DOS names.
//
// A host file without any write permission bit is a read-only DOS file for every user, root
// included: DOS refuses to open it for writing or to delete it (error 5) where root's open or
// unlink would succeed. A directory is no file: opening, creating or deleting one gives 5.

#include "platform/dos/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/bios/ending_signal.h"
#include "platform/bios/screen.h"
#include "platform/dos/dos_devices.h"
#include "platform/dos/dos_host_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_true_name.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/host_beneath.h"
#include "platform/dos/host_descriptors.h"
#include "platform/dos/planned_faults.h"
#include "platform/dos/redirected_input.h"
#include "platform/ground/interrupt_retry.h"

namespace {

void give_back_read_ahead_of(const open_file &writer);

constexpr mode_t any_write_bit = S_IWUSR | S_IWGRP | S_IWOTH;

dos_result handle_result(std::optional<dos_handle> handle) {
  if (!handle) return dos_failure(dos_error::too_many_open_files);
  return dos_value(*handle);
}

dos_result open_device(device_kind kind, uint8_t access) {
  open_file file = device_file(kind, access);
  std::optional<dos_handle> handle = add_handle(file);
  if (!handle && file.descriptor >= 0) close(file.descriptor);
  return handle_result(handle);
}

// DOS knows only files and devices by name: a host FIFO, socket or device node under a file's
// name is refused like a directory. O_NONBLOCK keeps a FIFO's open from waiting for a peer.
dos_result open_host_file(const host_place &place, int flags, mode_t mode, uint8_t access,
                          host_step step) {
  int descriptor = open_in_place(place, flags | O_NOCTTY | O_NONBLOCK, mode);
  if (descriptor < 0) {
    if (errno == ENXIO) return dos_failure(dos_error::access_denied); // a FIFO with no reader
    return dos_failure_of_errno(errno, step, false);
  }
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      (access != access_read && (info.st_mode & any_write_bit) == 0 && (flags & O_CREAT) == 0)) {
    close(descriptor);
    return dos_failure(dos_error::access_denied);
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  open_file file;
  file.descriptor = descriptor;
  file.access = access;
  file.disk.device = info.st_dev;
  file.disk.inode = info.st_ino;
  file.disk.place_folder = place.folder;
  file.disk.place_leaf = place.leaf;
  if ((flags & O_TRUNC) != 0) give_back_read_ahead_of(file);
  std::optional<dos_handle> handle = add_handle(file);
  if (!handle) close(descriptor);
  return handle_result(handle);
}

// What an existing place holds, its link followed beneath the drive's folder.
std::optional<struct stat> status_of(const host_place &place) {
  const held_descriptor file(open_in_place(place, O_PATH));
  struct stat info;
  if (!file.open() || fstat(file.descriptor, &info) != 0) return std::nullopt;
  return info;
}

bool is_directory_or_read_only(const struct stat &info) {
  return S_ISDIR(info.st_mode) || (info.st_mode & any_write_bit) == 0;
}

// Whether a handle reaches the host descriptor directly (a disk file, or a standard handle that
// is not the console) rather than through a device of this layer.
bool is_host_transfer(const open_file &file, bool console) {
  return file.kind == open_kind::disk_file || (file.kind == open_kind::standard && !console);
}

dos_result count_result(size_t count) { return dos_value(static_cast<uint32_t>(count)); }

// A file read fills the buffer unless the end comes first; a pipe is read the same way.
dos_result read_host(int descriptor, std::span<uint8_t> buffer) {
  wait_planned_stall(dos_service::read);
  size_t count = 0;
  while (count < buffer.size()) {
    const ssize_t got = retry_until_ending(
        [&] { return read(descriptor, buffer.data() + count, buffer.size() - count); });
    if (got == 0) break;
    if (got < 0) {
      if (count > 0) break;
      return dos_failure_of_errno(errno, host_step::read, is_character_device(descriptor));
    }
    count += static_cast<size_t>(got);
  }
  return count_result(count);
}

// A disk file opened for reading only is read from the host a block at a time and handed out
// in the counts DOS asks, as DOS's own disk buffers do: the dump's 512-byte DOS reads cost one
// host read per block instead of one each. Nothing writes through such a handle; a write to the
// same file through another handle, and a program started meanwhile, first give the held bytes
// back, so that what is read next is the file as it is then.
constexpr size_t read_ahead_bytes = 32 * 1024;

bool reads_ahead(const open_file &file) {
  return file.kind == open_kind::disk_file && file.access == access_read;
}

size_t take_held(open_file &file, std::span<uint8_t> buffer) {
  const size_t take = std::min(buffer.size(), file.disk.ahead.size() - file.disk.ahead_next);
  std::copy_n(file.disk.ahead.begin() + static_cast<std::ptrdiff_t>(file.disk.ahead_next), take,
              buffer.begin());
  file.disk.ahead_next += take;
  return take;
}

// The held bytes first; what is still wanted comes from one host read: straight into the
// caller's buffer when it wants a block or more, else through a block held for the next reads.
// read_host fills what it is given unless the file ends, so one read is all there is to get.
dos_result read_ahead(open_file &file, std::span<uint8_t> buffer) {
  const size_t held = take_held(file, buffer);
  const std::span<uint8_t> wanted = buffer.subspan(held);
  if (wanted.empty()) return count_result(held);
  file.disk.ahead.clear();
  file.disk.ahead_next = 0;
  screen_flush_before_blocking();
  if (wanted.size() >= read_ahead_bytes) {
    const dos_result got = read_host(file.descriptor, wanted);
    if (!got.ok()) return held > 0 ? count_result(held) : got;
    return count_result(held + got.value);
  }
  file.disk.ahead.resize(read_ahead_bytes);
  const dos_result got = read_host(file.descriptor, file.disk.ahead);
  file.disk.ahead.resize(got.ok() ? got.value : 0);
  if (!got.ok() && held == 0) return got;
  return count_result(held + take_held(file, wanted));
}

// The host position back where DOS's is: before a seek, or before a child gets the file.
void give_back_read_ahead(open_file &file) {
  const size_t held = file.disk.ahead.size() - file.disk.ahead_next;
  if (held > 0) lseek(file.descriptor, -static_cast<off_t>(held), SEEK_CUR);
  file.disk.ahead.clear();
  file.disk.ahead_next = 0;
}

// Bytes held for a file that is about to change through `writer` are no longer the file's.
void give_back_read_ahead_of(const open_file &writer) {
  if (writer.kind != open_kind::disk_file) return;
  for (dos_handle handle = 0; handle < handle_count; ++handle) {
    open_file *file = file_of_handle(handle);
    if (file != nullptr && file != &writer && reads_ahead(*file) && !file->disk.ahead.empty() &&
        file->disk.device == writer.disk.device && file->disk.inode == writer.disk.inode)
      give_back_read_ahead(*file);
  }
}

short_write_cause last_short_write = short_write_cause::none;

// A full disk is a short count, not an error: DOS writes what fits and reports how much.
dos_result write_host(int descriptor, std::span<const uint8_t> bytes) {
  wait_planned_stall(dos_service::write);
  last_short_write = short_write_cause::none;
  size_t count = 0;
  while (count < bytes.size()) {
    const ssize_t put = retry_until_ending(
        [&] { return write(descriptor, bytes.data() + count, bytes.size() - count); });
    if (put < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) {
      last_short_write =
          errno == EFBIG ? short_write_cause::file_size_limit : short_write_cause::disk_full;
      break;
    }
    if (put < 0)
      return dos_failure_of_errno(errno, host_step::write, is_character_device(descriptor));
    count += static_cast<size_t>(put);
  }
  return count_result(count);
}

bool same_file(const struct stat &one, const struct stat &other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A file of more than one name (a hard link) is never written through when the program makes or
// cuts it: the name it was reached by gets a new file of its own, and the other names keep the
// old one. The name is taken off only while it still names that file.
bool take_shared_name_off(int folder, const std::string &name, const struct stat &file) {
  struct stat named;
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(named, file))
    return false;
  return unlinkat(folder, name.c_str(), 0) == 0;
}

void take_shared_name_off_place(const host_place &place) {
  if (!place.folder) return;
  const int folder = place.folder->descriptor;
  struct stat info;
  if (fstatat(folder, place.leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISREG(info.st_mode) && info.st_nlink > 1) take_shared_name_off(folder, place.leaf, info);
}

// The open file moved to a new file under its name, holding its first `keep` bytes; every handle
// of it follows, as they share the host descriptor.
dos_result give_own_file(open_file &file, const struct stat &info, off_t keep) {
  if (!file.disk.place_folder) return dos_failure(dos_error::access_denied);
  const held_descriptor &folder = *file.disk.place_folder;
  const std::string &name = file.disk.place_leaf;
  if (!take_shared_name_off(folder.descriptor, name, info))
    return dos_failure(dos_error::access_denied);
  const int access = file.access == access_write ? O_WRONLY : O_RDWR;
  const held_descriptor fresh(openat(folder.descriptor, name.c_str(),
                                     access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     info.st_mode & 07777));
  if (!fresh.open()) return dos_failure_of_errno(errno, host_step::create, false);
  for (off_t copied = 0; copied < keep;) {
    char block[8192];
    const ssize_t got =
        pread(file.descriptor, block,
              static_cast<size_t>(std::min<off_t>(keep - copied, sizeof block)), copied);
    if (got <= 0 || pwrite(fresh.descriptor, block, static_cast<size_t>(got), copied) != got)
      return dos_failure_of_errno(got < 0 ? errno : EIO, host_step::write, false);
    copied += got;
  }
  if (dup3(fresh.descriptor, file.descriptor, O_CLOEXEC) < 0)
    return dos_failure_of_errno(errno, host_step::write, false);
  struct stat made;
  if (fstat(file.descriptor, &made) == 0) {
    file.disk.device = made.st_dev;
    file.disk.inode = made.st_ino;
  }
  lseek(file.descriptor, keep, SEEK_SET);
  return {};
}

// Function 40h with CX = 0 sets the file's size to its position.
dos_result cut_host(open_file &file) {
  const int descriptor = file.descriptor;
  off_t position = lseek(descriptor, 0, SEEK_CUR);
  if (position < 0)
    return errno == ESPIPE ? dos_result{} : dos_failure_of_errno(errno, host_step::write, false);
  struct stat info;
  if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1 &&
      file.disk.place_folder)
    return give_own_file(file, info, position);
  if (ftruncate(descriptor, position) != 0) {
    if (errno == EINVAL) return {}; // not a regular file: nothing to cut
    return dos_failure_of_errno(errno, host_step::write, false);
  }
  return {};
}

dos_result create_file(std::string_view full_name, uint16_t attributes) {
  if (auto planned = planned_failure(dos_service::create)) return *planned;
  const host_place place = host_place_of(full_name);
  if (place.error != 0) return dos_failure(place.error);
  if (place.device != device_kind::none) return open_device(place.device, access_read_write);
  if ((attributes & (attribute_directory | 0x08)) != 0)
    return dos_failure(dos_error::access_denied);
  if (place.read_only_drive) return dos_critical(critical_error::write_protect, false);
  // Checked before the open, whose O_TRUNC would cut a read-only file for root.
  if (place.exists) {
    const std::optional<struct stat> info = status_of(place);
    if (info && is_directory_or_read_only(*info)) return dos_failure(dos_error::access_denied);
  }
  if (place.exists) take_shared_name_off_place(place);
  mode_t mode = (attributes & attribute_read_only) != 0 ? 0444 : 0666;
  return open_host_file(place, O_RDWR | O_CREAT | O_TRUNC, mode, access_read_write,
                        host_step::create);
}

dos_result open_file_named(std::string_view full_name, uint8_t access) {
  if (auto planned = planned_failure(dos_service::open)) return *planned;
  if (access > access_read_write) return dos_failure(dos_error::invalid_access);
  const host_place place = host_place_of(full_name);
  if (place.error != 0) return dos_failure(place.error);
  if (place.device != device_kind::none) return open_device(place.device, access);
  if (!place.exists) return dos_failure(dos_error::file_not_found);
  if (access != access_read && place.read_only_drive)
    return dos_critical(critical_error::write_protect, false);
  static constexpr int flags_of_access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return open_host_file(place, flags_of_access[access], 0, access, host_step::other);
}

dos_result read_handle(dos_handle handle, std::span<uint8_t> buffer) {
  if (auto planned = planned_failure(dos_service::read)) return *planned;
  open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  if (file->access == access_write) return dos_failure(dos_error::access_denied);
  return read_open_file(*file, handle_is_console(handle), buffer);
}

dos_result write_handle(dos_handle handle, std::span<const uint8_t> bytes) {
  std::optional<planned_fault> fault = take_planned_fault(dos_service::write);
  if (fault && fault->short_write_bytes < 0) return result_of_fault(*fault);
  open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  if (file->access == access_read) return dos_failure(dos_error::access_denied);
  const bool cut = bytes.empty(); // a count of 0 cuts the file; a short write never does
  if (fault)
    bytes = bytes.first(std::min(bytes.size(), static_cast<size_t>(fault->short_write_bytes)));
  bool console = handle_is_console(handle);
  if (!is_host_transfer(*file, console)) return write_device(*file, console, bytes);
  // The null device takes every byte; DOS's NUL driver does no I/O, and neither does this.
  if (file->standard.is_null) return count_result(bytes.size());
  give_back_read_ahead_of(*file);
  screen_flush_before_write();
  if (cut) return cut_host(*file);
  return write_host(file->descriptor, bytes);
}

// What is removed is the entry as named: a link, not the file it names.
dos_result delete_file_named(std::string_view full_name) {
  if (auto planned = planned_failure(dos_service::delete_file)) return *planned;
  const host_place place = host_place_of(full_name);
  if (place.error != 0) return dos_failure(place.error);
  if (place.device != device_kind::none) return dos_failure(dos_error::access_denied);
  if (!place.exists) return dos_failure(dos_error::file_not_found);
  if (place.read_only_drive) return dos_critical(critical_error::write_protect, false);
  const std::optional<struct stat> info = status_of(place);
  if (!info) return dos_failure_of_errno(errno, host_step::name, false);
  if (is_directory_or_read_only(*info)) return dos_failure(dos_error::access_denied);
  if (!place.entry_folder) return dos_failure(dos_error::file_not_found);
  if (unlinkat(place.entry_folder->descriptor, place.entry_leaf.c_str(), 0) != 0)
    return dos_failure_of_errno(errno, host_step::other, false);
  return {};
}

} // namespace

dos_result read_open_file(open_file &file, bool console, std::span<uint8_t> buffer) {
  if (file.standard.is_null && !console) return {}; // the null device: always at its end
  if (!console && reads_as_redirected_input(file)) {
    screen_flush_before_blocking();
    return read_redirected_input(file, buffer);
  }
  if (reads_ahead(file)) return read_ahead(file, buffer);
  if (is_host_transfer(file, console)) {
    screen_flush_before_blocking();
    return read_host(file.descriptor, buffer);
  }
  return read_device(file, console, buffer);
}

void give_back_all_read_ahead() {
  for (dos_handle handle = 0; handle < handle_count; ++handle) {
    if (open_file *file = file_of_handle(handle); file != nullptr && reads_ahead(*file))
      give_back_read_ahead(*file);
  }
}

// Seeking on a device or a pipe does nothing and gives position 0, as on a DOS device. A
// position before the start of the file cannot be held by the host and is refused with 1.
dos_result dos_seek(dos_handle handle, uint8_t origin, int32_t offset) {
  if (auto planned = planned_failure(dos_service::seek)) return *planned;
  open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  if (origin > seek_from_end) return dos_failure(dos_error::invalid_function);
  if (!is_host_transfer(*file, handle_is_console(handle))) return {};
  if (reads_ahead(*file)) give_back_read_ahead(*file);
  static constexpr int whence_of_origin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t position = lseek(file->descriptor, offset, whence_of_origin[origin]);
  if (position < 0 && errno == ESPIPE) return {};
  if (position < 0 && errno == EINVAL) return dos_failure(dos_error::invalid_function);
  if (position < 0) return dos_failure_of_errno(errno, host_step::other, false);
  return dos_value(static_cast<uint32_t>(position));
}

// A file whose name was removed or given to another file, or whose folder was removed, renamed
// or exchanged, is no longer where the program made it, whatever it still holds: the name is
// walked again from the drive and must reach the very file the handle holds.
bool dos_file_still_named(dos_handle handle, std::string_view full_name) {
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return false;
  if (file->kind != open_kind::disk_file) return true;
  struct stat held, named;
  if (fstat(file->descriptor, &held) != 0 || held.st_nlink == 0) return false;
  const host_place place = host_place_of(full_name);
  if (place.error != 0 || !place.exists || place.device != device_kind::none) return false;
  const held_descriptor reached(open_in_place(place, O_PATH));
  return reached.open() && fstat(reached.descriptor, &named) == 0 && same_file(named, held);
}

std::optional<std::string> dos_folders_stamp(std::string_view full_name) {
  const dos_full_name full = dos_true_name(full_name);
  if (full.error != dos_error::none) return std::nullopt;
  const std::string name = full.name.substr(0, full.name.find('\0'));
  if (name.size() < 3 || name[1] != ':') return std::nullopt;
  // "C:\A\B\GAME.SAP": C:\ and C:\A by identity and change time, C:\A\B by identity.
  std::vector<std::string> prefixes{name.substr(0, 3)};
  for (size_t at = name.find('\\', 3); at != std::string::npos; at = name.find('\\', at + 1))
    prefixes.push_back(name.substr(0, at));
  std::string stamp;
  for (size_t i = 0; i < prefixes.size(); ++i) {
    const host_place place = host_place_of(prefixes[i]);
    if (place.error != 0 || !place.exists) return std::nullopt;
    const held_descriptor folder(open_in_place(place, O_PATH | O_DIRECTORY));
    struct stat info;
    if (!folder.open() || fstat(folder.descriptor, &info) != 0) return std::nullopt;
    stamp += std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    if (i + 1 < prefixes.size())
      stamp +=
          "@" + std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    stamp += ";";
  }
  return stamp;
}

// A signal noted during one of these calls is answered once the call has done its work.
short_write_cause dos_last_short_write_cause() { return last_short_write; }

void dos_keep_running_at_file_size_limit() { signal(SIGXFSZ, SIG_IGN); }

dos_result dos_create(std::string_view full_name, uint16_t attributes) {
  const dos_result result = create_file(full_name, attributes);
  answer_ending_signal();
  return result;
}

dos_result dos_open(std::string_view full_name, uint8_t access) {
  const dos_result result = open_file_named(full_name, access);
  answer_ending_signal();
  return result;
}

dos_result dos_read(dos_handle handle, std::span<uint8_t> buffer) {
  const dos_result result = read_handle(handle, buffer);
  answer_ending_signal();
  return result;
}

dos_result dos_write(dos_handle handle, std::span<const uint8_t> bytes) {
  const dos_result result = write_handle(handle, bytes);
  answer_ending_signal();
  return result;
}

dos_result dos_delete(std::string_view full_name) {
  const dos_result result = delete_file_named(full_name);
  answer_ending_signal();
  return result;
}
