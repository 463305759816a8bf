#pragma once
// The BIOS on a POSIX host, as the programs see it: the keyboard (INT 16h), the text screen
// (INT 10h and display memory), and taking the machine over from the host and giving it back.
// A facade: the declarations live in the console room's headers, one concept each.

#include "platform/console/bios_records.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/console/terminal.h"
