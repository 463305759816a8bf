// The archive name prompt: prompt, one edited line, one item, or "Redo from start" and again.

#include "services/archive_name_prompt.h"

#include "services/archive_name_item.h"
#include "services/console_output.h"
#include "services/line_editor.h"
#include "services/string_store.h"

namespace {
inline constexpr std::string_view redo_message = "Redo from start";
} // namespace

std::string read_archive_name() {
  for (;;) {
    show_text(archive_name_prompt, false);
    std::string line = edit_line();
    show_end_of_line(); // from where the cursor stood at Enter
    item_result taken = take_one_item(line);
    if (taken.accepted) {
      claim_string_bytes(taken.item.size());
      return taken.item;
    }
    // The typed line has ended already, so this leaves an empty row before the message.
    show_end_of_line();
    show_text(redo_message, true);
  }
}
