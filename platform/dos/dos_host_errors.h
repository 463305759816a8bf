#pragma once
// Host errno values turned into what DOS would have said.

#include <cstdint>

#include "platform/dos/dos_result.h"

/// What a host call was doing when it failed, for the errno codes that depend on it. Walking a
/// name's folders and starting a program (4Bh) tell apart only what their DOS calls report.
enum class host_step { name, read, write, create, walk, start, other };
/// The DOS result for a failed host call.
dos_result dos_failure_of_errno(int error, host_step step, bool on_device);
/// The DOS error code alone of a failed walk or start, which raise no critical error and
/// whose failure is not yet the call's: no extended error is left behind.
uint16_t dos_error_of_errno(int error, host_step step);
