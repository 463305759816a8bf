#pragma once
// The test switch: lets a test make a DOS or BIOS call misbehave on purpose. It exists only in
// the platform layer built with KOVELTRA_TEST_SWITCH (linked into test programs); the shipped
// programs have none of it.

#include <cstdint>
#include <string>
#include <string_view>

enum class dos_service {
  create,
  open,
  close,
  read,
  write,
  delete_file,
  seek,
  device_info,
  set_device_info,
  find_first,
  find_next,
  current_directory,
  exec,
  resize_memory,
  return_code,
};

/// One planned fault: the `nth` call (1 = the next) of `service` from now on misbehaves.
struct planned_fault {
  dos_service service;
  int nth = 1;
  uint16_t dos_error = 0;      // fail with this DOS error
  uint16_t extended_error = 0; // what function 59h reports afterwards (default: dos_error)
  int critical_code = -1;      // raise this critical error instead (0..0Ch)
  bool critical_on_device = false;
  int short_write_bytes = -1; // a write that puts only this many bytes on disk
  int reported_value = -1;    // a call that cannot fail gives this value instead (4Dh)
};

#ifdef KOVELTRA_TEST_SWITCH
void plan_fault(const planned_fault &fault);
void set_reported_dos_version(uint8_t major, uint8_t minor);
/// Resolve host names as on a kernel without openat2: the walk of O_NOFOLLOW openat calls.
void pretend_no_openat2(bool missing);
/// Forget every planned fault, the reported version and a pretended kernel.
void reset_test_switch();
/// Read a plan from text, one fault per ';': "service:nth:error[:ext]" or "service:nth:crit=N",
/// "service:nth:short=N", "service:nth:value=N", "version=M.m", "trace=HOSTPATH" (one line per
/// call of a service that can be faulted, named as in the plan); used by whole-run fault tests
/// through KOVELTRA_FAULTS.
void plan_faults_from_text(std::string_view plan);
#endif

#ifdef KOVELTRA_TEST_SWITCH
#include <cstdint>
#include <span>
/// Make a host folder drive C: (its root the current directory) and forget every open handle,
/// search and planned fault, as at the start of a new program.
void set_drive_c_folder(const std::string &host_folder);
/// Have DOS handles 0, 1 and 2 stand for other host descriptors (a test's pipes or files).
void set_standard_descriptor(uint16_t handle, int host_descriptor);
/// Make standard input and/or output report themselves as the console without a terminal:
/// the screen is then display memory alone and keys come from `push_keys`.
void pretend_console(bool input_is_console, bool output_is_console);
/// Put keys into the BIOS keyboard buffer, as if typed.
void push_keys(std::span<const uint16_t> keys);
/// Give the display memory a size and blank it, cursor at the top left.
void set_screen_size(int rows, int columns);
#endif
