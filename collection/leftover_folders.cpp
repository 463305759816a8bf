// Leftovers of killed collection runs, removed from each output folder of a collection run.

#include "collection/leftover_folders.h"

#include <unistd.h>

#include <set>
#include <string>

#include "collection/report_lines.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_terminal.h"
#include "platform/host/memory_folder.h"
#include "platform/host/work_marks.h"

// Lists the places where a killed run may have left working folders, has each cleaned, and tells
// on standard error where something was removed; a folder with nothing to remove is passed over in
// silence.
void remove_leftover_folders(const archive_list &archives, bool check) {
  std::vector<std::string> folders = memory_folder_places();
  if (check) folders.push_back(scratch_folder());
  // Seeded with the places already listed, so that an output folder equal to one of them, or
  // shared by many archives, is not added again.
  std::set<std::string> seen(folders.begin(), folders.end());
  for (size_t i = 0; i < archives.items.size(); ++i)
    if (std::string folder = archive_at(archives, i).output_folder;
        !folder.empty() && seen.insert(folder).second)
      folders.push_back(std::move(folder));
  for (const std::string &folder : folders) {
    const int removed = remove_leftover_work_folders(folder);
    if (removed == 0) continue;
    write_whole(STDERR_FILENO, "koveltra: removed " + std::to_string(removed) + " working folder" +
                                   (removed == 1 ? "" : "s") + " left by a killed batch in " +
                                   shown_name(folder) + "\n");
  }
}
