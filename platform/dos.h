#pragma once
// The DOS services (INT 21h) that the programs of this little world use, on a POSIX host: a
// facade over the public headers of platform/dos/, one concept each.
//
// Each function stands for one DOS function and returns what DOS returns: a value, or a DOS
// error code, or the critical error that DOS would have raised through INT 24h. The layer never
// raises a program's errors itself; mapping a result to a message is the caller's job.
//
// Names are DOS names: "C:\GAMES\GAME.FD". Drive C: is the host directory the program was
// started in, Z: the read-only folder holding the programs; no other drive exists.

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_devices.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_environment.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_parse_name.h"
#include "platform/dos/dos_result.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/dos_system.h"
#include "platform/dos/dos_true_name.h"
#include "platform/dos/dos_world.h"
