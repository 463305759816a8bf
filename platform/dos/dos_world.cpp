// The start of a program's DOS world: every service's state as a program finds it, which is
// also how a test gets a fresh world (test_switch.h).

#include "platform/dos/dos_world.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/console/console_sharing.h"
#include "platform/dos/console_bytes.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_environment.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/dos_system.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/planned_faults.h"

void start_dos_world(const std::string &drive_c_folder) {
  set_drive_c(drive_c_folder);
  set_drive_z(folder_of_executable());
  dos_set_break_checking(false);
  forget_extended_error();
  reset_handles();
  reset_searches();
  reset_conventional_memory();
  forget_return_code();
  console_forget_pending_byte();
}

void dos_start_program(int argc, char **argv) {
  // A write to a pipe whose reader has gone fails like any refused write (access denied), as
  // DOS has no signal for it; the program goes on and ends its own way.
  std::signal(SIGPIPE, SIG_IGN);
  char folder[PATH_MAX];
  start_dos_world(getcwd(folder, sizeof folder) != nullptr ? folder : ".");
  make_dos_environment();
  set_command_tail(argc, argv);
  console_share_attach();
#ifdef KOVELTRA_TEST_SWITCH
  reset_test_switch();
  if (const char *plan = std::getenv("KOVELTRA_FAULTS")) plan_faults_from_text(plan);
#endif
}
