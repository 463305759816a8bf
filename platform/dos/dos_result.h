#pragma once
// What a DOS call gives back, the forms it takes, and the extended error (59h) that a failed
// call leaves behind.

#include <cstdint>

#include "platform/dos/dos_errors.h"

/// What a DOS call gave: `value` on success (AX, or DX:AX for a seek), else `error`; when DOS
/// raised a critical error instead, `critical` is set with the INT 24h code and whether the
/// failing unit is a character device (AH bit 7).
struct [[nodiscard]] dos_result {
  uint32_t value = 0;
  uint16_t error = dos_error::none;
  bool critical = false;
  uint8_t critical_code = 0;
  bool critical_on_device = false;
  bool ok() const { return error == dos_error::none && !critical; }
};

/// A result dropped on purpose, where nothing can be done about a failure; each caller says why
/// beside the call, so that a result dropped by mistake stays a compiler warning.
inline void drop_result(const dos_result &) {}

/// 59h: the extended error code of the last failed call.
uint16_t dos_extended_error();

// --- Inside the DOS room: the forms of a result ------------------------------------------------

/// A call that succeeded with `value`.
dos_result dos_value(uint32_t value);
/// A failed call with DOS error `error`; function 59h reports `extended` (default: `error`).
dos_result dos_failure(uint16_t error, uint16_t extended = 0);
/// A failed call that still gives a value (4Ah names the largest block it could give).
dos_result dos_failure_with_value(uint16_t error, uint32_t value);
/// A call that raised a critical error; function 59h reports `extended`, by default 13h + code
/// as DOS does.
dos_result dos_critical(uint8_t code, bool on_device, uint16_t extended = 0);
/// Forget the last error, as at a program's start.
void forget_extended_error();
