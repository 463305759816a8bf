// The dump command, built from the archive name once the name has passed the check.

#include "conversion/dump_command.h"

#include <string>

#include "services/base/program_stop.h"
#include "services/child/child_program.h"
#include "services/files/full_file_name.h"

void check_archive_name(std::string_view archive_name) {
  const full_name_result archive = full_file_name(std::string(archive_name) + ".sap");
  if (archive.wildcard) fail(error::bad_file_name);
  // The interpreter splits words at blanks and reads "/" as a switch.
  if (archive_name.find_first_of(" /") != std::string_view::npos) fail(error::bad_file_name);
}

// The name is checked again right before the command is built: the check's own DOS calls are
// part of the command's step.
uint16_t run_dump_command(std::string_view archive_name) {
  check_archive_name(archive_name);
  const std::string name(archive_name);
  return run_command("sapfs --dump " + name + ".sap>" + name + ".tmp");
}
