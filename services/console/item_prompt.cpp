// A prompt for one item: prompt, one edited line, one item, or "Redo from start" and again.

#include "services/console/item_prompt.h"

#include "services/base/string_store.h"
#include "services/console/console_output.h"
#include "services/console/line_editor.h"
#include "services/console/one_item.h"

namespace {
inline constexpr std::string_view redo_message = "Redo from start";
} // namespace

std::string read_one_item(std::string_view prompt) {
  for (;;) {
    show_text(prompt, false);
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
