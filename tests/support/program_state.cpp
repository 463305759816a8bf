/*
 * Brings the converter's modules back to their starting state by calling the reset of each one
 * included here; a module that gains state outliving a test needs its reset added to the list.
 */
#include "tests/support/program_state.h"

#include "conversion/dump_geometry.h"
#include "conversion/floppy_image_writer.h"
#include "services/base/string_store.h"
#include "services/child/break_setting.h"
#include "services/console/console_output.h"
#include "services/console/line_editor.h"
#include "services/files/channels.h"
#include "services/files/delete_files.h"
#include "services/run/program_run.h"

void reset_program_state() {
  reset_channels();
  reset_string_store();
  reset_image_writer();
  reset_dump_geometry();
  reset_console_output();
  reset_line_editor();
  reset_program_run();
  reset_break_setting();
  reset_delete_search();
}
