// The SAP tool: sapfs --dump ARCHIVE [TRACK [SECTOR]] writes the sector dump of an archive on
// standard output.

#include "platform/dos.h"
#include "platform/dos/host_options.h"
#include "tools/sapfs/sapfs_run.h"

namespace {

constexpr char help_text[] =
    "Usage: sapfs --dump ARCHIVE [TRACK [SECTOR]]\n"
    "       sapfs --help\n"
    "\n"
    "Write the sector dump of a SAP disk archive on standard output: for each sector\n"
    "record, in the archive's order, its track and sector ids, format, protection and\n"
    "data bytes as hexadecimal text, in lines ending in CR LF. TRACK and SECTOR pick\n"
    "the records by position (16 sectors a track). ARCHIVE is a DOS name, in the\n"
    "current folder unless it says otherwise.\n"
    "\n"
    "Exit status: 0 when the dump is written (a bad CRC is only a warning on standard\n"
    "error), 1 when the archive is missing, unreadable or not whole, or the dump cannot\n"
    "be written.\n";

} // namespace

int main(int argc, char **argv) {
  answer_host_options(argc, argv, {help_text, "", false});
  dos_start_program(argc, argv);
  // A dump cut by the file size limit is told like a full disk's, not ended by the signal.
  dos_keep_running_at_file_size_limit();
  const std::vector<std::string> words = split_command_tail(dos_command_tail());
  dos_exit(static_cast<uint8_t>(run_sapfs(words)));
}
