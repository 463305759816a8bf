// One archive's conversion by the dialogue, run as a child in a private working folder.

#include "collection/conversion_job.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "collection/image_names.h"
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

std::string folder_shown(const archive_entry &entry) {
  const std::string_view folder = folder_of_path(entry.image_shown);
  return folder.empty() ? std::string("the current folder") : "the folder " + std::string(folder);
}

// Why the output folder takes no working folder, in plain words.
std::string folder_refusal(const archive_entry &entry, int error) {
  switch (error) {
  case EROFS:
    return folder_shown(entry) + " is on a read-only file system (-o DIR puts the images "
                                 "elsewhere)";
  case EACCES:
  case EPERM:
    return "no permission to write in " + folder_shown(entry) +
           " (-o DIR puts the images elsewhere)";
  case ENOSPC:
  case EDQUOT:
    return "the disk is full";
  case ENOENT:
    return folder_shown(entry) + " does not exist";
  case ENOTDIR:
    return folder_shown(entry) + " is not a folder";
  default:
    return "cannot write in " + folder_shown(entry) + ": " + std::strerror(error);
  }
}

job_result failure(std::string detail) {
  return {archive_status::failed, detail + "; no image written", 0};
}

// What an existing image says before anything is made.
std::optional<job_result> judge_old_image(const archive_entry &entry,
                                          const job_settings &settings) {
  const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
  if (image.kind == path_kind::missing) return std::nullopt;
  if (settings.no_clobber)
    return job_result{archive_status::skipped, entry.image_shown + " exists", 0};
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

job_result run_conversion_job(const archive_entry &entry, const job_settings &settings,
                              running_children &running, size_t worker) {
  if (const auto old = judge_old_image(entry, settings)) return *old;
  work_held held;
  if (const int error = make_work_folder(entry.output_folder, held.work); error != 0)
    return failure(folder_refusal(entry, error));
  if (const int error =
          put_archive(held.work, entry.path, entry.facts.device, entry.facts.inode, short_archive);
      error != 0)
    return failure(error == ENOSPC || error == EDQUOT
                       ? std::string("the disk is full")
                       : std::string("cannot read the archive: ") + std::strerror(error));

  int start_error = 0;
  dialogue_facts facts;
  {
    const dialogue_slot slot(running); // released before the flush, for the next dialogue
    if (const int stop = stop_signal_of(running); stop != 0)
      return {archive_status::skipped, not_converted_detail(stop), 0};
    facts = run_dialogue(held.work, settings, running, worker, start_error);
  }
  if (start_error != 0)
    return failure(std::string("cannot start the conversion: ") + std::strerror(start_error));
  if (facts.exit_code != 0) facts.format = first_byte(entry.path); // told only for a failure
  if (const int stop = stop_signal_of(running); stop != 0 && facts.exit_code != 0)
    return failure("stopped by " + stop_signal_name(stop));
  judged_outcome judged = judge_dialogue(facts);
  if (judged.status == archive_status::damaged && settings.strict)
    return failure(judged.detail + " (--strict)");
  if (judged.status == archive_status::failed) return {judged.status, judged.detail, 0};

  const long long image_bytes = work_file_size(held.work, short_image);
  if (image_bytes < 0) return failure("the dialogue made no image");
  image_in_group placed{&held.work, short_image, entry.image_name, settings.no_clobber};
  place_image_in_group(*settings.groups, placed);
  if (placed.flush_error != 0)
    return failure("the image could not be flushed to the disk: " +
                   std::string(std::strerror(placed.flush_error)));
  if (const int error = placed.move_error; error != 0) {
    if (error == EEXIST) return {archive_status::skipped, entry.image_shown + " exists", 0};
    if (error == EISDIR) return failure(entry.image_shown + " is a folder");
    return failure("cannot move the image into place: " + std::string(std::strerror(error)));
  }
  return {judged.status, judged.detail, image_bytes / sector_bytes};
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
