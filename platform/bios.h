#pragma once
// The BIOS on a POSIX host, as the programs see it: the keyboard (INT 16h), the text screen
// (INT 10h and display memory), and taking the machine over from the host and giving it back.
// A facade: the declarations live in the BIOS room's headers, one concept each.

#include "platform/bios/bios_records.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/bios/terminal.h"
