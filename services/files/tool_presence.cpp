// Where the presence test finds a tool: where the command interpreter will find it.

#include "services/files/tool_presence.h"

#include <optional>
#include <string>

#include "platform/dos.h"
#include "services/base/program_stop.h"
#include "services/files/channels.h"
#include "services/files/path_search.h"

void open_tool_file(std::string_view file_name, int channel) {
  if (open_channel_if_present(file_name, channel)) return;
  // Where the interpreter will look next: the PATH, by the same search.
  const std::string names[] = {std::string(file_name)};
  if (const std::optional<std::string> found = find_in_path(names, dos_environment())) {
    open_channel(*found, channel, channel_mode::reading);
    return;
  }
  fail(error::file_not_found);
}
