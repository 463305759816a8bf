// The start of a program's DOS world: every service's state as a program finds it, which is
// also how a test gets a fresh world (test_switch.h).

#include "platform/dos/dos_world.h"

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

#include "platform/bios/console_sharing.h"
#include "platform/bios/terminal.h"
#include "platform/dos/console_bytes.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_environment.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/dos_system.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/planned_faults.h"

namespace {

// What a program says, on the host's standard error, when it cannot take its drives; it has
// done nothing yet.
constexpr int cannot_start_exit_code = 2;
constexpr std::string_view drive_z_changed =
    ": the folder of this program changed while it started; nothing was done\n";

[[noreturn]] void fail_to_start(const char *program) {
  std::string_view name = program != nullptr ? program : "";
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  const std::string line = std::string(name) + std::string(drive_z_changed);
  (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(cannot_start_exit_code);
}

void start_services() {
  dos_set_break_checking(false);
  forget_extended_error();
  reset_handles();
  reset_searches();
  reset_conventional_memory();
  forget_return_code();
  console_forget_pending_byte();
}

} // namespace

void start_dos_world(const std::string &drive_c_folder) {
  set_drive_c(drive_c_folder);
  hold_program_folder_as_drive_z();
  start_services();
}

void dos_start_program(int argc, char **argv) {
  // Before anything else: the folder this program was started in, whatever its path is now.
  hold_start_folder_as_drive_c();
  catch_ending_signals();
  // A write to a pipe whose reader has gone fails like any refused write (access denied), as
  // DOS has no signal for it; the program goes on and ends its own way.
  std::signal(SIGPIPE, SIG_IGN);
  if (!hold_program_folder_as_drive_z()) fail_to_start(argc > 0 ? argv[0] : nullptr);
  start_services();
  make_dos_environment();
  set_command_tail(argc, argv);
  console_share_attach();
#ifdef KOVELTRA_TEST_SWITCH
  reset_test_switch();
  if (const char *plan = std::getenv("KOVELTRA_FAULTS")) plan_faults_from_text(plan);
#endif
}
