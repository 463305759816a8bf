// The test switch: the DOS world set up anew for a test, the standard handles and the console a
// test works with. Only in the platform built with KOVELTRA_TEST_SWITCH.

#ifdef KOVELTRA_TEST_SWITCH

#include "platform/dos/test_switch.h"

#include "platform/bios/ending_signal.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/dos/dos_world.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/pretended_console.h"

void reset_dos_world(const std::string &drive_c_folder) {
  reset_test_switch();
  forget_standard_host_descriptors();
  pretend_console(false, false);
  forget_ending_signal();
  start_dos_world(drive_c_folder);
}

void set_standard_descriptor(uint16_t handle, int host_descriptor) {
  set_standard_host_descriptor(handle, host_descriptor);
}

void pretend_console(bool input_is_console, bool output_is_console) {
  set_pretended_console(input_is_console, output_is_console);
}

void push_keys(std::span<const uint16_t> keys) { keyboard_push_keys(keys); }

void set_screen_size(int rows, int columns) { screen_reset(rows, columns); }

#endif
