#pragma once
// Host errno values turned into what DOS would have said.

#include "platform/dos/dos_result.h"

/// What a host call was doing when it failed, for the errno codes that depend on it.
enum class host_step { name, read, write, create, other };
/// The DOS result for a failed host call.
dos_result dos_failure_of_errno(int error, host_step step, bool on_device);
