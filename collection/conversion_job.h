#pragma once
// One archive's conversion: a private working folder in the collection run's memory folder (else in
// the output folder), the archive in it as DISK.SAP (a joined pair's second face as DISK1.SAP), the
// dialogue run there as a child for each face, told the archive's geometry, and answered, its
// outcome read, the image placed (in a group of images) after a good end only (or thrown away
// by a check), the folder removed on every way out.

#include <sys/types.h>

#include <cstdint>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "collection/dialogue_outcome.h"
#include "collection/disk_geometry.h"
#include "collection/image_groups.h"
#include "platform/host/host_paths.h"

struct archive_entry {
  std::string shown;               // the archive as the report shows it
  std::string path;                // its host path
  std::string output_folder;       // the host folder of its image
  std::string image_name;          // the image's name in that folder
  std::string image_shown;         // the image as the report shows it
  std::string given;               // the archive as given, its bytes unchanged
  std::string image_given;         // the image as given
  bool make_output_folder = false; // the image's folder is made when missing (a mirrored tree)
  path_facts facts;                // what the archive path led to when it was looked at
  // Two faces joined into one image: face 1's archive; the fields above are face 0's, and
  // `shown` names both.
  bool joined = false;
  std::string face_0_shown; // face 0's archive alone
  std::string face_1_path, face_1_given, face_1_shown;
  path_facts face_1_facts;
  bool decided = false;    // its outcome is known without a conversion
  archive_outcome outcome; // that outcome
};

/// What one dialogue run said: its ending lines and its standard error (the tool's messages).
struct dialogue_said {
  std::string outcome_lines;
  std::string errors;
};

struct job_result {
  archive_outcome outcome;   // of both faces when joined
  long long sectors = 0;     // sectors in the image placed (or, with --check, that it would hold)
  bool disk_full = false;    // it met a full disk: no new conversion starts
  archive_geometry geometry; // of the archive, of face 0 when joined
  long long faces = 0;       // of the image made
  std::vector<dialogue_said> runs; // the dialogue runs, face 0 first
  int64_t elapsed_ms = 0;
  bool planned = false; // --dry-run: nothing stops it, a run would convert it
};

inline constexpr std::ptrdiff_t most_jobs = 1024;

/// The dialogues' turns: no more than the jobs asked run at once, and a free turn goes to the
/// waiting archive that comes first in the collection run, so that the report's next line is not
/// kept waiting and, once a job met a full disk, no archive after one that was skipped still
/// starts.
struct dialogue_turns {
  std::mutex lock;
  std::condition_variable freed;
  size_t free = 0;
  std::set<size_t> waiting; // the archives' places in the collection run
};

/// The children running, so that a stop reaches them; one slot a worker. There are more workers
/// than jobs: a worker whose image waits for its group to be flushed waits for the disk, not
/// the processors, so the next dialogues start meanwhile; `turns` lets no more than the jobs
/// asked run at once.
struct running_children {
  std::mutex lock;
  std::vector<pid_t> child_of_worker;
  std::vector<int> work_of_worker;         // each worker's working folder, open, -1 between jobs
  std::vector<int> sector_bytes_of_worker; // the sector size of the image being made there
  bool stopping = false;
  int stop_signal = 0;
  bool disk_full = false; // a job met a full disk: the archives not started are skipped
  std::vector<size_t> archive_of_worker; // the place in the collection run of each worker's archive
  dialogue_turns turns;
};

struct job_settings {
  bool output_given = false; // -o named the images' folder
  int output_error = 0;      // why -o's folder could not be made, 0 when it is there
  int memory_folder = -1;    // the collection run's folder on a memory file system, -1 for none
  bool no_clobber = false;
  bool strict = false;
  bool check = false;             // convert in a scratch folder and throw the image away
  char **environment = nullptr;   // the children's, naming the outcome channel
  image_groups *groups = nullptr; // where the images are flushed and renamed into place
};

/// What a run would do with one archive, found without converting it (--dry-run): failed or
/// skipped for what can be known beforehand, else planned.
job_result plan_conversion_job(const archive_entry &entry, const job_settings &settings);
/// Convert one archive, the collection run's `place`th, as worker `worker`; a stop while it runs
/// ends its child.
job_result run_conversion_job(const archive_entry &entry, size_t place,
                              const job_settings &settings, running_children &running,
                              size_t worker);
/// Mark the collection run stopped by `stop_signal` and send `sent` to every running child's group.
void stop_running_children(running_children &running, int stop_signal, int sent);
/// Let `jobs` dialogues run at once; until then every worker waits for its turn.
void give_dialogue_turns(running_children &running, size_t jobs);
/// The sectors written so far into the images of the running conversions.
long long running_sectors(running_children &running);
/// Note that a job met a full disk.
void note_disk_full(running_children &running);
/// Whether a job met a full disk.
bool disk_was_full(running_children &running);
/// "not converted: stopped by SIGINT", for an archive whose conversion never ran.
std::string not_converted_detail(int stop_signal);
