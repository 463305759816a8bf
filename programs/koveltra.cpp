// The converter: SAP archive to .fd floppy image. With no argument it is the DOS program's
// dialogue; with archive arguments, the collection form, which runs that dialogue for each.

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "collection/collection_run.h"
#include "conversion/conversion_driver.h"
#include "conversion/dump_geometry.h"
#include "conversion/flow_places.h"
#include "platform/dos.h"
#include "platform/dos/host_options.h"
#include "platform/host/host_terminal.h"
#include "platform/host/outcome_channel.h"
#include "platform/host/told_geometry.h"
#include "services/run/program_run.h"

namespace {

// Runs one of two forms, chosen by the argument count alone once the host options have been
// handled. The collection form returns its status from main, and what it throws as a standard
// exception becomes one line on standard error and status 1. The dialogue form takes its outcome
// channel and geometry first, then starts the DOS layer, and ends through dos_exit with the code
// that run_program gives. The help and version texts are shared by the option handling and the
// collection run.
constexpr char help_text[] =
    "Usage: koveltra [-h | --help | -V | --version]\n"
    "       koveltra [OPTIONS] ARCHIVE|FOLDER...\n"
    "\n"
    "Make raw .fd floppy disk images from Thomson disk archives in the SAP format.\n"
    "\n"
    "With no argument, the dialogue: start it in the folder that holds the archive\n"
    "and type the archive's name without \".sap\" at the prompt (GAME for GAME.sap:\n"
    "at most 8 characters, no dot, no blank). It runs\n"
    "\"sapfs --dump NAME.sap>NAME.tmp\" through its command interpreter, turns the\n"
    "sector dump into NAME.fd with one progress line per sector, waits for a key and\n"
    "deletes NAME.tmp. sapfs.exe is taken from the current folder, else from the\n"
    "folders of a DOS-form PATH (C:\\TOOLS;Z:\\), by default the program's own folder.\n"
    "Standard input and output may be redirected:\n"
    "  echo game | koveltra > log.txt\n"
    "\n"
    "With arguments, each ARCHIVE (any name, in any folder) is converted by that\n"
    "same dialogue, run in a private folder where the archive has a short DOS name,\n"
    "and its image is put beside it with the extension replaced by .fd (\"Goldorak\n"
    "(1985).SAP\" gives \"Goldorak (1985).fd\"). A FOLDER stands for the .sap files\n"
    "directly in it, in name order (with -r, those of its subfolders too). An image\n"
    "is replaced only after a good conversion, by a rename; a failed one leaves an\n"
    "old image as it was. One line per archive on standard output (ok, damaged,\n"
    "failed, skipped), then a summary; a progress bar on a terminal. Archives of 80\n"
    "or 40 tracks, of 256-byte (format 1) or 128-byte (format 2) sectors, convert:\n"
    "the dialogue is told the geometry.\n"
    "\n"
    "  -o, --output DIR  put the images in DIR (made when missing)\n"
    "  -j, --jobs N      N conversions at once, 1 to 1024 (default: the processors\n"
    "                    online)\n"
    "  -n, --no-clobber  keep an existing image; the archive is reported skipped\n"
    "      --strict      count a damaged conversion (bad CRC) as failed: no image\n"
    "  -r, --recursive   a FOLDER stands for the .sap files of its whole tree; with\n"
    "                    -o the images mirror the tree under DIR\n"
    "  -q, --quiet       no progress bar\n"
    "  -v, --verbose     add the dialogue's closing line to each report line\n"
    "      --join-faces  the two faces of a disk make one image, face 0 first:\n"
    "                    Game_0.sap + Game_1.sap give Game.fd (marks _0/_1, _A/_B,\n"
    "                    \" (Side A)\"/\" (Side B)\", \" (Face A)\"/\" (Face B)\",\n"
    "                    \" face 0\"/\" face 1\", in any case)\n"
    "      --json        the report as JSON lines, one an archive, then the summary:\n"
    "                    koveltra -q --json games/ > report.json\n"
    "      --check       convert each archive and keep no image; the report and the\n"
    "                    exit status are a run's: koveltra --check games/\n"
    "      --dry-run     convert and write nothing: each archive, its image and what\n"
    "                    would stop it: koveltra --dry-run -n -o images games/\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "  --                what follows are archives, even names starting with -\n"
    "\n"
    "Exit status of the dialogue: 0 after \"Fin de traitement OK\" or an empty name,\n"
    "1 after \"Erreur ligne\", 2 after an error report, a start-up message, *Break*\n"
    "or a signal before the closing line (after it, the closing line's status).\n"
    "With arguments: 0 when every archive was converted (damaged ones too, unless\n"
    "--strict) or skipped, 1 when any failed, 2 for a usage error or a stop by a\n"
    "signal that would end the program (SIGINT, SIGTERM, SIGHUP and the others).\n"
    "Full documentation: man koveltra\n";

// KOVELTRA_VERSION must be a macro holding a string literal: the compiler joins the three adjacent
// pieces into one text, and a bare number there would not compile.
constexpr char version_text[] = "koveltra " KOVELTRA_VERSION "\n";

// Gives back the exit status as well as writing the message, so that a handler in main can report
// and return in one statement.
int fail_collection(const std::string &why) {
  const std::string line = "koveltra: the batch stopped: " + why + "\n";
  // Descriptor 2 keeps the message out of standard output, where the report lines or the JSON go.
  write_whole(2, line);
  // The help text keeps 2 for usage errors and signals, so a batch that stopped counts as a
  // failure, 1.
  return 1;
}

} // namespace

// The test build's platform layer reads a fault plan from KOVELTRA_FAULTS at the start.
int main(int argc, char **argv) {
  answer_host_options(argc, argv, {help_text, version_text, true});
  // argc counts the program's name too: a bare "koveltra" gives 1 and goes on to the dialogue,
  // while a single option such as -q gives 2 and comes here.
  if (argc > 1) {
    // What the collection run cannot have (memory, a thread) ends it in plain words, never as an
    // exception out of main.
    try {
      // Starting at argv + 1 drops the program's name: "koveltra -n a.sap" hands over "-n" and
      // "a.sap". The list is built inside the try, so running out of memory here is reported as
      // well.
      return run_collection(std::vector<std::string>(argv + 1, argv + argc),
                            {help_text, version_text});
    } catch (const std::bad_alloc &) {
      // bad_alloc is itself a std::exception, so this handler must stay ahead of the general one
      // to give its own wording.
      return fail_collection("not enough memory");
    } catch (const std::exception &error) {
      return fail_collection(error.what());
    }
  }
  take_outcome_channel();
  // The geometry is set only when one was told and its text parses; otherwise the setting stays
  // untouched. It has to happen before the run, as run_conversion takes no arguments.
  if (const auto told = take_told_geometry())
    if (const auto geometry = parse_dump_geometry(*told)) set_dump_geometry(*geometry);
  // Comes before run_program, whose conversion works through the DOS layer.
  dos_start_program(argc, argv);
  // The conversion is passed as a callable so that a program_stop thrown inside it unwinds into
  // run_program. The cast keeps the low byte, the size of a DOS exit code: 0, 1 and 2 pass
  // unchanged.
  dos_exit(static_cast<uint8_t>(
      run_program({module_name, main_flow_segment}, [] { run_conversion(); })));
}
