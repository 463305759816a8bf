#pragma once
// DOS handles and the services on them that are not transfers: close (3Eh), duplicate (45h,
// 46h).

#include <cstdint>

#include "platform/dos/dos_records.h"
#include "platform/dos/dos_result.h"

/// 3Eh.
dos_result dos_close(dos_handle handle);
/// 45h: a second handle for the same open file or device.
dos_result dos_duplicate_handle(dos_handle handle);
/// 46h: make `target` a second handle for what `handle` names (closing `target` first).
dos_result dos_force_duplicate_handle(dos_handle handle, dos_handle target);
