// The converter: SAP archive to .fd floppy image.

#include <cstdint>

#include "conversion/conversion_driver.h"
#include "platform/dos.h"
#include "platform/dos/host_options.h"
#include "services/program_end.h"

namespace {

// Answers the help and version options, then starts the DOS layer and hands the conversion to
// run_program, whose result becomes the process exit status. The two texts below go to the option
// handling, which comes first, so a plain request for help needs none of the DOS setup.
constexpr char help_text[] =
    "Usage: koveltra [-h | --help | -V | --version]\n"
    "\n"
    "Make a raw .fd floppy disk image from a Thomson disk archive in the SAP format.\n"
    "\n"
    "Start it in the folder that holds the archive and type the archive's name without\n"
    "\".sap\" at the prompt (GAME for GAME.sap: at most 8 characters, no dot, no blank).\n"
    "It runs \"sapfs --dump NAME.sap>NAME.tmp\" through its command interpreter, turns the\n"
    "sector dump into NAME.fd with one progress line per sector, waits for a key and\n"
    "deletes NAME.tmp. sapfs.exe is taken from the current folder, else from the\n"
    "folders of a DOS-form PATH (C:\\TOOLS;Z:\\), by default the program's own folder.\n"
    "\n"
    "Standard input and output may be redirected:  echo game | koveltra > log.txt\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "Other arguments are ignored.\n"
    "\n"
    "Exit status: 0 after \"Fin de traitement OK\" or an empty name, 1 after\n"
    "\"Erreur ligne\", 2 after an error report.\n"
    "Full documentation: man koveltra\n";

// The macro must expand to a string literal, since adjacent literals are joined here at compile
// time.
constexpr char version_text[] = "koveltra " KOVELTRA_VERSION "\n";

} // namespace

// The test build's platform layer reads a fault plan from KOVELTRA_FAULTS at the start.
int main(int argc, char **argv) {
  answer_host_options(argc, argv, {help_text, version_text, true});
  dos_start_program(argc, argv);
  // The cast keeps the low 8 bits; the documented statuses 0, 1 and 2 pass through unchanged.
  dos_exit(static_cast<uint8_t>(run_program([] { run_conversion(); })));
}
