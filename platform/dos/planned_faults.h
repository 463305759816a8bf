#pragma once
// The faults that a test plans for the DOS services, and the questions the services ask of
// the plan. Only the platform built with KOVELTRA_TEST_SWITCH (linked into test programs) holds
// a plan; in the shipped build the questions have their fixed answers here, inline, and
// nothing of the plan exists.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos/dos_records.h"
#include "platform/dos/dos_result.h"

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
/// The fault planned for this call of a service, if any.
std::optional<planned_fault> take_planned_fault(dos_service service);
/// A planned stall of the host's reads or writes of files: from the nth call on, each waits
/// this long with signals held, as a call on a slow disk waits in the kernel.
void wait_planned_stall(dos_service service);
/// The version that function 30h reports (5.0 unless a test set another).
dos_version_number reported_dos_version();
/// Whether names are resolved as on a kernel without openat2 (a test asked for it).
bool openat2_pretended_missing();

void plan_fault(const planned_fault &fault);
void set_reported_dos_version(uint8_t major, uint8_t minor);
/// Resolve host names as on a kernel without openat2: the walk of O_NOFOLLOW openat calls.
void pretend_no_openat2(bool missing);
/// Forget every planned fault, the reported version, a pretended kernel and the trace.
void reset_test_switch();
/// Read a plan from text, one fault per ';': "service:nth:error[:ext]" or "service:nth:crit=N",
/// "service:nth:short=N", "service:nth:value=N", "stall=service:nth:MS" (read or write),
/// "version=M.m", "trace=HOSTPATH" (one line per
/// call of a service that can be faulted, named as in the plan); used by whole-run fault tests
/// through KOVELTRA_FAULTS.
void plan_faults_from_text(std::string_view plan);
#else
inline std::optional<planned_fault> take_planned_fault(dos_service) { return std::nullopt; }
inline void wait_planned_stall(dos_service) {}
inline dos_version_number reported_dos_version() { return {5, 0}; }
inline bool openat2_pretended_missing() { return false; }
#endif

/// The result of a planned error or critical error (a short write is the write service's own).
inline dos_result result_of_fault(const planned_fault &fault) {
  if (fault.critical_code < 0) return dos_failure(fault.dos_error, fault.extended_error);
  return dos_critical(static_cast<uint8_t>(fault.critical_code), fault.critical_on_device,
                      fault.extended_error);
}

/// Take the fault planned for this call of `service`; its result unless it is a short write.
inline std::optional<dos_result> planned_failure(dos_service service) {
  const std::optional<planned_fault> fault = take_planned_fault(service);
  if (!fault || fault->short_write_bytes >= 0) return std::nullopt;
  return result_of_fault(*fault);
}
