// One archive's conversion by the dialogue, run as a child in a private working folder.

#include "collection/conversion_job.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "collection/image_names.h"
#include "collection/image_placing.h"
#include "platform/host/child_process.h"
#include "platform/host/outcome_channel.h"
#include "platform/host/stop_signals.h"
#include "platform/host/work_folder.h"

namespace {

// The archive's DOS name in the working folder, and what is typed at the prompt: the name,
// CR, and LF, which is the key at the key wait.
constexpr char short_archive[] = "disk.sap";
constexpr char short_image[] = "disk.fd";
constexpr char typed_answer[] = "disk\r\n";
constexpr long long sector_bytes = 256;

struct work_held {
  work_folder work;
  ~work_held() { remove_work_folder(work); }
};

// A working folder shown to the progress bar while its conversion runs; taken back before the
// folder goes.
struct work_shown {
  running_children &running;
  size_t worker;
  work_shown(running_children &given, size_t index, int folder) : running(given), worker(index) {
    const std::lock_guard<std::mutex> held(running.lock);
    running.work_of_worker[worker] = folder;
  }
  ~work_shown() {
    const std::lock_guard<std::mutex> held(running.lock);
    running.work_of_worker[worker] = -1;
  }
  work_shown(const work_shown &) = delete;
  work_shown &operator=(const work_shown &) = delete;
};

std::string folder_shown(const archive_entry &entry) {
  const std::string_view folder = folder_of_path(entry.image_shown);
  return folder.empty() ? std::string("the current folder") : "the folder " + std::string(folder);
}

// Why the output folder takes no working folder, in plain words; the hint of -o only where
// it was not given.
std::string folder_refusal(const archive_entry &entry, int error, const job_settings &settings) {
  const std::string hint = settings.output_given ? "" : " (-o DIR puts the images elsewhere)";
  switch (error) {
  case EROFS:
    return folder_shown(entry) + " is on a read-only file system" + hint;
  case EACCES:
  case EPERM:
    return "no permission to write in " + folder_shown(entry) + hint;
  case ENOSPC:
  case EDQUOT:
    return std::string(disk_full_reason);
  case ENOENT:
    return folder_shown(entry) + " does not exist";
  case ENOTDIR:
    return folder_shown(entry) + " is not a folder";
  default:
    return "cannot write in " + folder_shown(entry) + ": " + std::strerror(error);
  }
}

job_result failure(std::string reason) {
  return {plain_outcome(archive_status::failed, std::move(reason)), 0};
}

bool is_disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

job_result disk_full_failure() {
  job_result result = failure(std::string(disk_full_reason));
  result.disk_full = true;
  return result;
}

job_result skipped(std::string reason) {
  return {plain_outcome(archive_status::skipped, std::move(reason)), 0};
}

// What an existing image says before anything is made.
std::optional<job_result> judge_old_image(const archive_entry &entry,
                                          const job_settings &settings) {
  const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
  if (image.kind == path_kind::missing) return std::nullopt;
  if (settings.no_clobber) return skipped(entry.image_shown + " exists");
  if (image.kind == path_kind::folder) return failure(entry.image_shown + " is a folder");
  if (!image.writable) return failure(entry.image_shown + " is read-only");
  return std::nullopt;
}

bool note_child(running_children &running, size_t worker, pid_t child) {
  const std::lock_guard<std::mutex> held(running.lock);
  running.child_of_worker[worker] = child;
  return !running.stopping;
}

// One dialogue at a time of the jobs asked: a slot taken for the child's life.
struct dialogue_slot {
  running_children &running;
  explicit dialogue_slot(running_children &given) : running(given) { running.dialogues.acquire(); }
  ~dialogue_slot() { running.dialogues.release(); }
  dialogue_slot(const dialogue_slot &) = delete;
  dialogue_slot &operator=(const dialogue_slot &) = delete;
};

// The signal that stopped the batch, 0 while it runs.
int stop_signal_of(running_children &running) {
  const std::lock_guard<std::mutex> held(running.lock);
  return running.stopping ? running.stop_signal : 0;
}

dialogue_facts run_dialogue(const work_folder &work, const job_settings &settings,
                            running_children &running, size_t worker, int &start_error) {
  dialogue_facts facts;
  const held_child_descriptor errors(make_capture_file("koveltra-errors"));
  const held_child_descriptor outcome(make_capture_file("koveltra-outcome"));
  const held_child_descriptor input(make_typed_input(typed_answer));
  start_error =
      errors.descriptor < 0 || outcome.descriptor < 0 || input.descriptor < 0 ? EMFILE : 0;
  if (start_error != 0) return facts;
  const pid_t child = start_dialogue_child(
      {work.folder, input.descriptor, errors.descriptor, outcome.descriptor, settings.environment});
  if (child < 0) {
    start_error = -child;
    return facts;
  }
  if (!note_child(running, worker, child)) signal_child_group(child, SIGTERM);
  const child_end end = wait_for_child(child);
  note_child(running, worker, 0);
  reap_child(child);
  facts.exit_code = end.exit_code;
  facts.signal = end.signal;
  facts.outcome_lines = read_capture_file(outcome.descriptor);
  facts.errors = read_capture_file(errors.descriptor);
  if (facts.exit_code != 0) facts.disk_full = folder_disk_full(work.folder);
  return facts;
}

} // namespace

job_result convert(const archive_entry &entry, const job_settings &settings,
                   running_children &running, size_t worker) {
  if (settings.output_error != 0)
    return failure(folder_refusal(entry, settings.output_error, settings));
  if (entry.make_output_folder)
    if (const int error = make_folders(entry.output_folder); error != 0)
      return failure(folder_refusal(entry, error, settings));
  if (const auto old = judge_old_image(entry, settings)) return *old;
  work_held held;
  if (const int error = make_work_folder(entry.output_folder, settings.memory_folder, held.work);
      error != 0)
    return failure(folder_refusal(entry, error, settings));
  const work_shown shown(running, worker, held.work.folder);
  if (const int error =
          put_archive(held.work, entry.path, entry.facts.device, entry.facts.inode, short_archive);
      error != 0)
    return is_disk_full(error)
               ? disk_full_failure()
               : failure(std::string("cannot read the archive: ") + std::strerror(error));

  int start_error = 0;
  dialogue_facts facts;
  {
    const dialogue_slot slot(running); // released before the flush, for the next dialogue
    if (const int stop = stop_signal_of(running); stop != 0)
      return skipped(not_converted_detail(stop));
    facts = run_dialogue(held.work, settings, running, worker, start_error);
  }
  if (start_error != 0)
    return failure(std::string("cannot start the conversion: ") + std::strerror(start_error));
  if (facts.exit_code != 0) facts.format = first_byte(entry.path); // told only for a failure
  if (const int stop = stop_signal_of(running); stop != 0 && facts.exit_code != 0)
    return failure("stopped by " + stop_signal_name(stop));
  archive_outcome judged = judge_dialogue(facts);
  if (judged.status == archive_status::damaged && settings.strict) {
    judged.status = archive_status::failed;
    judged.reason = "damaged, and --strict takes no damaged image";
  }
  if (judged.status == archive_status::failed)
    return {judged, 0, judged.reason == disk_full_reason};

  const long long image_bytes = work_file_size(held.work, short_image);
  if (image_bytes < 0) return failure("the dialogue made no image");
  if (const int error = place_image(held.work, short_image, entry.image_name, settings.no_clobber);
      error != 0) {
    if (error == EEXIST) return skipped(entry.image_shown + " exists");
    if (error == EISDIR) return failure(entry.image_shown + " is a folder");
    if (is_disk_full(error)) return disk_full_failure();
    if (error == EROFS || error == EACCES || error == EPERM)
      return failure(folder_refusal(entry, error, settings));
    return failure("cannot put the image in place: " + std::string(std::strerror(error)));
  }
  return {judged, image_bytes / sector_bytes};
}

job_result run_conversion_job(const archive_entry &entry, const job_settings &settings,
                              running_children &running, size_t worker) {
  job_result result = convert(entry, settings, running, worker);
  if (result.outcome.reason == disk_full_reason) result.disk_full = true;
  if (result.disk_full) note_disk_full(running);
  return result;
}

long long running_sectors(running_children &running) {
  const std::lock_guard<std::mutex> held(running.lock);
  long long sectors = 0;
  for (const int folder : running.work_of_worker)
    if (folder >= 0) sectors += std::max(file_size_in(folder, short_image), 0LL) / sector_bytes;
  return sectors;
}

void note_disk_full(running_children &running) {
  const std::lock_guard<std::mutex> held(running.lock);
  running.disk_full = true;
}

bool disk_was_full(running_children &running) {
  const std::lock_guard<std::mutex> held(running.lock);
  return running.disk_full;
}

void stop_running_children(running_children &running, int stop_signal, int sent) {
  const std::lock_guard<std::mutex> held(running.lock);
  running.stopping = true;
  running.stop_signal = stop_signal;
  for (const pid_t child : running.child_of_worker)
    if (child > 0) signal_child_group(child, sent);
}

std::string not_converted_detail(int stop_signal) {
  return "not converted: stopped by " + stop_signal_name(stop_signal);
}
