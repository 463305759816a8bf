// Where the presence test finds the SAP tool: where the command interpreter will find it.

#include "services/tool_presence.h"

#include <string>

#include "platform/dos.h"
#include "services/open_channel.h"
#include "services/program_end.h"

namespace {

std::string name_in_folder(std::string folder, std::string_view file_name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != ':') folder.push_back('\\');
  return folder + std::string(file_name);
}

// The interpreter takes the first PATH folder where find first lists the file, and passes over
// folders that do not exist or names that DOS refuses; so does this search.
bool listed(const std::string &name) {
  static dos_transfer_area area{}; // DOS keeps the area's address for later searches
  dos_set_transfer_area(&area);
  return dos_find_first(name, 0).ok();
}

} // namespace

void open_tool_file(std::string_view file_name, int channel) {
  if (open_channel_if_present(file_name, channel)) return;
  for (const std::string &folder : dos_path_folders(dos_environment())) {
    const std::string name = name_in_folder(folder, file_name);
    if (!listed(name)) continue;
    open_channel(name, channel, channel_mode::reading);
    return;
  }
  fail(error::file_not_found);
}
