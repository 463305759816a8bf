#pragma once
// Inside the DOS room: the table of open files behind the DOS handles.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/dos/dos_records.h"
#include "platform/dos/host_descriptors.h"

/// Handles 0 to 19, as DOS gives a program by default.
inline constexpr dos_handle handle_count = 20;

enum class open_kind { disk_file, standard, console_device, null_device, absent_device };

/// A disk file's own part.
struct disk_file_part {
  uint8_t drive = 2; // 0 = A:, 2 = C:
  dev_t device = 0;  // the host file, so that writers of it can be told apart
  ino_t inode = 0;
  // Where the file was opened (the folder the name's walk reached, held, and the name in it),
  // so that a cut of a file of several names can give that name a file of its own, there.
  std::shared_ptr<const held_descriptor> place_folder;
  std::string place_leaf;
  // Opened for reading only: bytes read from the host ahead of what DOS was asked, from
  // `ahead_next` on; the host position stands at the end of them.
  std::vector<uint8_t> ahead;
  size_t ahead_next = 0;
};

/// The standard input's part when it is not a terminal: a lone LF is read as CR LF.
struct redirected_input_part {
  bool after_cr = false; // the last byte read was a CR
  bool lf_held = false;  // the LF of a CR LF still to give
};

/// A standard handle's own part, asked once at open, not on every byte.
struct standard_part {
  int slot = -1; // 0, 1 or 2: the standard handle given at start
  bool is_terminal = false;
  bool is_null = false; // the host's null device: transfers do nothing
  redirected_input_part input;
};

/// A character device's own part: the devices, and a standard handle that is one.
struct device_part {
  bool raw = false; // device information bit 5
};

/// One open file or device (DOS's system file table entry); handles that are duplicates of
/// one another share it, and with it the file position and the device word. Besides the common
/// part, only the part of its kind means anything.
struct open_file {
  open_kind kind = open_kind::disk_file;
  int descriptor = -1; // host descriptor, -1 for devices that have none
  bool owns_descriptor = true;
  uint8_t access = access_read_write;
  int handle_count = 0;
  disk_file_part disk;
  standard_part standard;
  device_part device;
};

/// Put an open file on the lowest free handle from 5 up; nullopt when all 20 are taken.
std::optional<dos_handle> add_handle(const open_file &file);
/// A second handle, from 5 up, for the open file of `handle` (which must be open).
std::optional<dos_handle> add_duplicate_handle(dos_handle handle);
/// Make `target` a second handle for the open file of `handle` (which must be open), closing
/// what `target` named first.
void attach_duplicate_handle(dos_handle handle, dos_handle target);
/// Take a handle out of the table; the host descriptor closes with its last handle.
void release_handle(dos_handle handle);
/// The open file behind a handle, nullptr when the handle is not open.
open_file *file_of_handle(dos_handle handle);
/// The host descriptor behind a DOS handle, or -1 when the handle is not open.
int host_descriptor_of(dos_handle handle);
/// Close every handle and give handles 0-2 the standard descriptors again.
void reset_handles();
/// The host descriptor that a standard handle (0, 1 or 2) was given at start.
int standard_host_descriptor(int standard_slot);

#ifdef KOVELTRA_TEST_SWITCH
/// Have a standard handle stand for another host descriptor (not owned).
void set_standard_host_descriptor(dos_handle handle, int descriptor);
/// Give handles 0-2 back host descriptors 0-2.
void forget_standard_host_descriptors();
#endif
