// The command interpreter: COMMAND.COM /C <command line> runs one command with its
// redirections and ends.

#include "platform/dos.h"
#include "tools/command_com/command_com_run.h"

int main(int argc, char **argv) {
  dos_start_program(argc, argv);
  dos_exit(static_cast<uint8_t>(run_command_com(dos_command_tail())));
}
