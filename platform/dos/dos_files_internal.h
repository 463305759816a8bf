#pragma once
// Inside the platform layer only: the state that the file, device, search and system services
// share (drives, the handle table, the last error) and the helpers they build on.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/fault_hooks.h"

// --- Drives ---------------------------------------------------------------------------------

/// Make `host_folder` drive C: (resolved once, so later checks compare real paths).
void set_drive_c(const std::string &host_folder);
/// Make `host_folder` drive Z:.
void set_drive_z(const std::string &host_folder);
/// DOS drive number (1 = A:) of a letter, 0 when there is no such drive.
uint8_t drive_number_of(char letter);

/// The environment block as a host program started by exec gets it: the host's own PATH in
/// place of the default DOS one.
std::vector<std::string> environment_for_host_child();

// --- Names ----------------------------------------------------------------------------------

/// The character devices that DOS knows by name.
enum class device_kind { none, console, null, absent };
/// Which device a DOS name stands for: its last component, without extension, is CON, NUL,
/// AUX, PRN, COM1-COM4 or LPT1-LPT3 in any case.
device_kind device_of_name(std::string_view full_name);
/// A host name (UTF-8) in code page 437, nullopt when it has no 437 form.
std::optional<std::string> cp437_of_utf8(std::string_view utf8);
/// Whether a host descriptor is the host's null device.
bool is_host_null_device(int descriptor);

// --- Handles --------------------------------------------------------------------------------

enum class open_kind { disk_file, standard, console_device, null_device, absent_device };

/// One open file or device (DOS's system file table entry); handles that are duplicates of
/// one another share it, and with it the file position and the device word.
struct open_file {
  open_kind kind = open_kind::disk_file;
  int descriptor = -1; // host descriptor, -1 for devices that have none
  bool owns_descriptor = true;
  int standard_slot = -1;   // 0, 1 or 2 for the standard handles given at start
  bool is_terminal = false; // standard handles: asked once at open, not on every byte
  bool is_null = false;     // standard handles on the host's null device: transfers do nothing
  uint8_t access = access_read_write;
  uint8_t drive = 2; // disk files: 0 = A:, 2 = C:
  bool raw = false;  // devices: set device information bit 5
  int handle_count = 0;
  bool input_after_cr = false; // redirected standard input: the last byte read was a CR
  bool input_lf_held = false;  // redirected standard input: the LF of a CR LF still to give
};

/// Put an open file on the lowest free handle from 5 up; nullopt when all 20 are taken.
std::optional<dos_handle> add_handle(const open_file &file);
/// The open file behind a handle, nullptr when the handle is not open.
open_file *file_of_handle(dos_handle handle);
/// Close every handle and give handles 0-2 the standard descriptors again.
void reset_handles();
/// Have a standard handle stand for another host descriptor (not owned).
void set_standard_host_descriptor(dos_handle handle, int descriptor);
/// Give handles 0-2 back host descriptors 0-2 and stop pretending a console.
void forget_standard_host_descriptors();
/// The host descriptor that a standard handle (0, 1 or 2) was given at start.
int standard_host_descriptor(int standard_slot);
/// Whether standard input or output pretends to be the console.
void set_pretended_console(bool input, bool output);
bool pretends_console(int standard_slot);

/// The open file of a device named by DOS (CON, NUL, or one that is not attached).
open_file device_file(device_kind kind, uint8_t access);
/// Whether reads of an open file are those of the program's redirected standard input (the
/// standard handle 0 it was given, when that is not the console).
bool reads_as_redirected_input(const open_file &file);
/// 3Fh on the redirected standard input: the host's bytes, a lone LF read as CR LF.
dos_result read_redirected_input(open_file &file, std::span<uint8_t> buffer);
/// 3Fh and 40h on a device or on a standard handle that is the console.
dos_result read_device(open_file &file, bool console, std::span<uint8_t> buffer);
dos_result write_device(open_file &file, bool console, std::span<const uint8_t> bytes);

// --- Results and errors ---------------------------------------------------------------------

/// A failed call with DOS error `error`; function 59h reports `extended` (default: `error`).
dos_result dos_failure(uint16_t error, uint16_t extended = 0);
/// A call that raised a critical error; function 59h reports 13h + code, as DOS does.
dos_result dos_critical(uint8_t code, bool on_device);

/// What a host call was doing when it failed, for the errno codes that depend on it.
enum class host_step { name, read, write, create, other };
/// The DOS result for a failed host call.
dos_result dos_failure_of_errno(int error, host_step step, bool on_device);

/// The result of a planned error or critical error (a short write is the write service's own).
dos_result result_of_fault(const planned_fault &fault);
/// Take the fault planned for this call of `service`; its result unless it is a short write.
std::optional<dos_result> planned_failure(dos_service service);

/// Forget every search in progress and the transfer area.
void reset_searches();
