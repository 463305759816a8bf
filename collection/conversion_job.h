#pragma once
// One archive's conversion: a private working folder in the output folder, the archive in it
// as DISK.SAP, the dialogue run there as a child and answered, its outcome read, the image
// flushed and renamed into place after a good end only, the folder removed on every way out.

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "collection/dialogue_outcome.h"
#include "platform/host/host_paths.h"

struct archive_entry {
  std::string shown;         // the archive as the report shows it
  std::string path;          // its host path
  std::string output_folder; // the host folder of its image
  std::string image_name;    // the image's name in that folder
  std::string image_shown;   // the image as the report shows it
  path_facts facts;          // what the archive path led to when it was looked at
  bool decided = false;      // its outcome is known without a conversion
  archive_status status = archive_status::failed;
  std::string detail;
};

struct job_result {
  archive_status status = archive_status::failed;
  std::string detail;
  long long sectors = 0; // sectors in the image placed
};

/// The children running, so that a stop reaches them; one slot a worker.
struct running_children {
  std::mutex lock;
  std::vector<pid_t> child_of_worker;
  bool stopping = false;
};

struct job_settings {
  bool no_clobber = false;
  bool strict = false;
  char **environment = nullptr; // the children's, naming the outcome channel
};

/// Convert one archive as worker `worker`; a stop while it runs ends its child.
job_result run_conversion_job(const archive_entry &entry, const job_settings &settings,
                              running_children &running, size_t worker);
/// Mark the batch stopped and send `signal` to every running child's group.
void stop_running_children(running_children &running, int signal);
