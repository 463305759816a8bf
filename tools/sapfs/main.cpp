// The SAP tool: sapfs --dump ARCHIVE [TRACK [SECTOR]] writes the sector dump of an archive on
// standard output.

#include "platform/dos.h"
#include "tools/command_com/command_line.h"
#include "tools/sapfs/sapfs_run.h"

int main(int argc, char **argv) {
  dos_start_program(argc, argv);
  const std::vector<std::string> words = split_at_blanks(dos_command_tail());
  dos_exit(static_cast<uint8_t>(run_sapfs(words)));
}
