// Where the presence test finds the SAP tool: where the command interpreter will find it.

#include "services/files/tool_presence.h"

#include <string>

#include "platform/dos.h"
#include "services/base/program_stop.h"
#include "services/files/channels.h"

void open_tool_file(std::string_view file_name, int channel) {
  if (open_channel_if_present(file_name, channel)) return;
  // The interpreter takes the first PATH folder where find first lists the file, and passes over
  // folders that do not exist or names that DOS refuses; so does this search.
  for (const std::string &folder : dos_path_folders(dos_environment())) {
    const std::string name = dos_name_in_folder(folder, file_name);
    if (!dos_listed_name(name)) continue;
    open_channel(name, channel, channel_mode::reading);
    return;
  }
  fail(error::file_not_found);
}
