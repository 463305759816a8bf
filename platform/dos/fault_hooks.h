#pragma once
// Inside the platform layer only: where the test switch reaches the DOS services.

#include <optional>

#include "platform/dos.h"
#include "platform/dos/test_switch.h"

/// The fault planned for this call of a service, if any; never one without the test switch.
std::optional<planned_fault> take_planned_fault(dos_service service);
/// The version that function 30h reports (5.0 unless a test set another).
dos_version_number reported_dos_version();
/// Whether names are resolved as on a kernel without openat2 (a test asked for it).
bool openat2_pretended_missing();
