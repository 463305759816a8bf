// The program's flow, from the banner to the end: one straight sequence with a single decision
// in the middle (an empty name ends the run) and one choice at the end (the closing line).

#include "conversion/conversion_driver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/archive_name_prompt.h"
#include "conversion/dialogue_contract.h"
#include "conversion/dump_command.h"
#include "conversion/dump_geometry.h"
#include "conversion/floppy_image_writer.h"
#include "conversion/flow_places.h"
#include "conversion/sector_dump_reader.h"
#include "services/base/program_stop.h"
#include "services/console/console_output.h"
#include "services/console/key_wait.h"
#include "services/console/number_item.h"
#include "services/files/channels.h"
#include "services/files/delete_files.h"
#include "services/files/tool_presence.h"
#include "services/run/outcome_line.h"
#include "services/run/program_run.h"

namespace {

// Code page 437: "é" is 82h.
constexpr std::string_view banner_lines[] = {
    "",
    "KOVELTRA - Cr\x82"
    "ation d'une image de disquette .fd",
    "           a partir d'une archive au format SAP",
    "           v1.1 - Quelmarin - 29 mai 2004",
    "",
    "Le programme sapfs.exe doit etre dans le r\x82pertoire courant",
};

constexpr std::string_view tool_file = "sapfs.exe";

void show_banner() {
  at_place(place::banner);
  for (std::string_view line : banner_lines)
    show_text(line, true);
}

// A file that must be there: opening it for reading is the whole test. The archive is tested
// too, before anything is run: without that test a missing archive would end in an empty image
// and a report of success.
// The full name it was opened by is given back.
std::string test_presence(const std::string &name, uint16_t open_place, uint16_t close_place) {
  at_place(open_place);
  open_channel(name, dump_channel, channel_mode::reading);
  const channel_record *opened = find_channel(dump_channel);
  std::string full_name = opened != nullptr ? opened->full_name : std::string();
  at_place(close_place);
  close_all_channels();
  return full_name;
}

// The tool is looked for where the interpreter will look: the current directory, then the
// PATH, which leads to the programs' own folder unless the user set another.
void test_tool_presence() {
  at_place(place::presence_open);
  open_tool_file(tool_file, dump_channel);
  at_place(place::presence_close);
  close_all_channels();
}

// A SAP archive holds whole disk sides of 1,280 sectors (or of the side the dump geometry
// tells); a dump of any other count is wrong, whatever the tool said.
constexpr long block_head_lines = 5;

long lines_per_block() { return block_head_lines + current_dump_geometry().sector_bytes / 16; }

// The line where a dump of whole blocks stops being whole sides: for a dump shorter than one
// side, the first line it lacks; for a longer one, the first line of the first block past its
// last whole side. Counted as the line count is, in 16 bits.
int16_t first_line_past_whole_sides(int16_t line_count, long sectors) {
  const long side_sectors = current_dump_geometry().side_sectors;
  if (sectors < side_sectors) return static_cast<int16_t>(line_count + 1);
  const long whole_side_lines = sectors / side_sectors * side_sectors * lines_per_block();
  return static_cast<int16_t>(static_cast<uint16_t>(whole_side_lines + 1));
}

// The closing line; a run that converted nothing, or whose tool failed, or whose dump is not
// whole sides, is no success, whatever the end test says. A failed tool's dump ends too soon:
// the line shown is the first it lacks. Before a success is shown the image's last bytes go to
// the host, so that whatever ends the run after it the image is whole; an image or a dump that
// is no longer at its name (removed, replaced, its folder gone or moved), or a folder of the
// name renamed or exchanged since the archive was tested (the tool may have read another
// folder's archive), is no success either, and the line shown is the last read. True for "Fin de
// traitement OK".
bool show_closing_line(int16_t line_count, long sectors, bool tool_failed,
                       const std::optional<std::string> &folders_before,
                       const std::string &archive) {
  at_place(place::closing_end_test);
  const bool at_end = dump_at_end() != 0;
  at_place(place::closing_line);
  const bool whole_sides = sectors > 0 && sectors % current_dump_geometry().side_sectors == 0;
  const bool converted = at_end && whole_sides && !tool_failed;
  if (converted && write_out_and_check_place(image_channel) &&
      write_out_and_check_place(dump_channel) && folders_before &&
      folders_of_name(archive) == folders_before) {
    show_text(dialogue::good_closing_line, true);
    tell_outcome_line(dialogue::good_closing_line);
    note_success_line();
    return true;
  }
  int16_t shown = line_count;
  if (converted) {
    shown = line_count; // the image is gone, not the dump: the line read last
  } else if (at_end && tool_failed) {
    shown = static_cast<int16_t>(line_count + 1);
  } else if (at_end && sectors > 0) {
    shown = first_line_past_whole_sides(line_count, sectors);
  }
  show_text(dialogue::error_closing_word, false);
  show_integer(shown, true);
  note_error_line();
  tell_outcome_line(dialogue::error_closing_line(shown));
  return false;
}

} // namespace

void run_conversion() {
  show_banner();
  test_tool_presence();

  at_place(place::prompt);
  show_text("", true);
  const std::string archive_name = read_archive_name();
  if (archive_name.empty()) {
    at_place(place::empty_name_end);
    end_program();
  }

  at_place(place::name_check);
  check_archive_name(archive_name);
  const std::string archive_full_name =
      test_presence(archive_name + std::string(dialogue::archive_extension), place::archive_open,
                    place::archive_close);
  // The folders the tool, the interpreter and this program each reach by the name: should one
  // be renamed or exchanged before the end, the image could be of another folder's archive.
  const std::optional<std::string> folders_before = folders_of_name(archive_full_name);
  // A dump left by an earlier run must not pass for this run's, should the command not make it.
  const std::string dump_name = archive_name + ".tmp";
  at_place(place::delete_leftover);
  delete_leftover_files(dump_name);
  at_place(place::dump_command);
  const bool tool_failed = run_dump_command(archive_name) != 0;

  at_place(place::open_dump);
  open_channel(dump_name, dump_channel, channel_mode::reading);
  at_place(place::open_image);
  open_channel(archive_name + std::string(dialogue::image_extension), image_channel,
               channel_mode::writing);

  int16_t line_count = 0;
  at_place(place::init_sector);
  init_sector_buffer();
  read_sector_blocks(line_count);

  const bool converted = show_closing_line(line_count, appended_sector_count(), tool_failed,
                                           folders_before, archive_full_name);

  at_place(place::key_prompt);
  show_text("Appuyez sur une touche...", true);
  at_place(place::key_wait);
  // A signal that asks the program to end comes here when the user is done: the run ends as
  // the key would end it, the image whole and a right dump gone, then through the signal's end.
  std::optional<program_stop> signalled;
  try {
    wait_key(); // the key itself is not used
  } catch (const program_stop &stop) {
    if (stop.why != program_stop::kind::ending_signal) throw;
    signalled = stop;
  }

  at_place(place::close_files);
  close_all_channels();
  if (converted) { // a dump that did not make a right image is kept, to be looked at
    at_place(place::delete_dump);
    delete_files(dump_name);
  }
  if (signalled) throw *signalled;
  at_place(place::normal_end);
  end_program();
}
