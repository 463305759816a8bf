#pragma once
// One archive's conversion: a private working folder in the output folder, the archive in it
// as DISK.SAP, the dialogue run there as a child and answered, its outcome read, the image
// flushed and renamed into place (in a group of images) after a good end only, the folder removed
// on every way out.

#include <sys/types.h>

#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "collection/dialogue_outcome.h"
#include "collection/image_groups.h"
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

inline constexpr std::ptrdiff_t most_jobs = 1024;

/// The children running, so that a stop reaches them; one slot a worker. There are more workers
/// than jobs: a worker whose image waits for its group to be flushed waits for the disk, not
/// the processors, so the next dialogues start meanwhile; `dialogues` lets no more than the
/// jobs asked run at once.
struct running_children {
  std::mutex lock;
  std::vector<pid_t> child_of_worker;
  bool stopping = false;
  int stop_signal = 0;
  std::counting_semaphore<most_jobs> dialogues{1};
};

struct job_settings {
  bool no_clobber = false;
  bool strict = false;
  char **environment = nullptr;   // the children's, naming the outcome channel
  image_groups *groups = nullptr; // where the images are flushed and renamed into place
};

/// Convert one archive as worker `worker`; a stop while it runs ends its child.
job_result run_conversion_job(const archive_entry &entry, const job_settings &settings,
                              running_children &running, size_t worker);
/// Mark the batch stopped by `stop_signal` and send `sent` to every running child's group.
void stop_running_children(running_children &running, int stop_signal, int sent);
/// "not converted: stopped by SIGINT", for an archive whose conversion never ran.
std::string not_converted_detail(int stop_signal);
