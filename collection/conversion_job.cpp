// One archive's conversion by the dialogue, run as a child in a private working folder.

#include "collection/conversion_job.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "collection/archive_limits.h"
#include "collection/image_names.h"
#include "collection/image_placing.h"
#include "collection/plain_errors.h"
#include "conversion/dialogue_contract.h"
#include "platform/ground/held_descriptor.h"
#include "platform/host/child_process.h"
#include "platform/host/host_limits.h"
#include "platform/host/host_terminal.h"
#include "platform/host/outcome_channel.h"
#include "platform/host/stop_signals.h"
#include "platform/host/told_geometry.h"
#include "platform/host/work_folder.h"

namespace {

// convert_entry makes one of these before its working folder exists, so the folder is removed on
// each way out: refusal, failed face, check or placed image. Whatever must outlive the job has to
// be moved out before this goes out of scope. The destructor also runs when make_job_folder
// refused and filled nothing in.
struct work_held {
  work_folder work;
  ~work_held() { remove_work_folder(work); }
};

// A working folder shown to the progress bar while its conversion runs; taken back before the
// folder goes.
struct work_shown {
  running_children &running;
  size_t worker;
  // Folder and sector size are set under one lock, so running_sectors sees either both or neither.
  // The sector size must not be 0, because running_sectors divides by it.
  work_shown(running_children &given, size_t index, int folder, int sector_bytes)
      : running(given), worker(index) {
    const std::lock_guard<std::mutex> held(running.lock);
    running.work_of_worker[worker] = folder;
    running.sector_bytes_of_worker[worker] = sector_bytes;
  }
  // running_sectors reads file sizes through this descriptor while holding the same lock, so
  // taking the lock here waits for such a read to end. After that, -1 makes it pass this worker
  // over, and the folder can go.
  ~work_shown() {
    const std::lock_guard<std::mutex> held(running.lock);
    running.work_of_worker[worker] = -1;
  }
  work_shown(const work_shown &) = delete;
  work_shown &operator=(const work_shown &) = delete;
};

// A bare file name has no folder part, and an empty name in the message would tell the user
// nothing.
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
  // A full disk gets exactly disk_full_reason, without the folder or the hint, because
  // run_conversion_job compares the reason with that text to raise disk_full for the whole run.
  case ENOSPC:
  case EDQUOT:
    return std::string(disk_full_reason);
  case ENOENT:
    return folder_shown(entry) + " does not exist";
  case ENOTDIR:
    return folder_shown(entry) + " is not a folder";
  default:
    return "cannot write in " + folder_shown(entry) + ": " + plain_error(error);
  }
}

job_result failure(std::string reason) {
  job_result result;
  result.outcome = plain_outcome(archive_status::failed, std::move(reason));
  return result;
}

// A spent quota counts as a full disk: in both cases the next archive would most likely fail the
// same way.
bool is_disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

// Sets the flag along with the reason, so the fact survives when of_face later puts a face's name
// before the text.
job_result disk_full_failure() {
  job_result result = failure(std::string(disk_full_reason));
  result.disk_full = true;
  return result;
}

job_result skipped(std::string reason) {
  job_result result;
  result.outcome = plain_outcome(archive_status::skipped, std::move(reason));
  return result;
}

// What an existing image says before anything is made.
std::optional<job_result> judge_old_image(const archive_entry &entry,
                                          const job_settings &settings) {
  // Returns nothing when the conversion may go on, either because no image is there or because the
  // one there may be replaced. plan_conversion_job and convert_entry both ask here, so a plan and
  // a real run give the same answer.
  const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
  if (image.kind == path_kind::missing) return std::nullopt;
  // Comes before the other tests: with no_clobber anything found under that name, even a folder or
  // something unreadable, is a skip and not a failure.
  if (settings.no_clobber) return skipped(entry.image_shown + " exists");
  if (image.kind == path_kind::folder) return failure(entry.image_shown + " is a folder");
  if (image.kind == path_kind::unreadable)
    return failure("cannot look at " + entry.image_shown + ": " + plain_error(image.error));
  // A rename asks permission of the folder and not of the file it replaces, so a read-only image
  // would be replaced if it were not refused here.
  if (!image.writable) return failure(entry.image_shown + " is read-only");
  return std::nullopt;
}

// Noting the child and reading `stopping` happen under one lock. A stop therefore either finds the
// child in child_of_worker and signals it, or came earlier and is told to the caller by false. A
// child of 0 clears the entry.
bool note_child(running_children &running, size_t worker, pid_t child) {
  const std::lock_guard<std::mutex> held(running.lock);
  running.child_of_worker[worker] = child;
  return !running.stopping;
}

// One dialogue at a time of the jobs asked: a turn taken for the child's life, in the collection
// run's order.
struct dialogue_slot {
  running_children &running;
  // Blocks until a turn is free and this archive is the first of those waiting. The place is read
  // from archive_of_worker, so run_conversion_job must have set it before.
  dialogue_slot(running_children &given, size_t worker) : running(given) {
    const size_t place = running.archive_of_worker[worker];
    std::unique_lock<std::mutex> held(running.turns.lock);
    running.turns.waiting.insert(place);
    // Both conditions are needed. With one turn free and places 3 and 5 waiting, the worker of 5
    // sleeps on although a turn is free, and 3 takes it.
    running.turns.freed.wait(
        held, [&] { return running.turns.free > 0 && *running.turns.waiting.begin() == place; });
    // Leaving the waiting set makes the next place the first one, which is what the other workers'
    // condition looks at. If it stayed, nobody behind it could start.
    running.turns.waiting.erase(place);
    --running.turns.free;
    // The next waiting archive may take a turn still free.
    running.turns.freed.notify_all();
  }
  ~dialogue_slot() {
    {
      const std::lock_guard<std::mutex> held(running.turns.lock);
      ++running.turns.free;
    }
    // Wakes all the waiting workers, because only the one with the first place can go on. Waking a
    // single one might pick another, which would sleep again and leave the turn unused.
    running.turns.freed.notify_all();
  }
  dialogue_slot(const dialogue_slot &) = delete;
  dialogue_slot &operator=(const dialogue_slot &) = delete;
};

// The signal that stopped the collection run, 0 while it runs.
int stop_signal_of(running_children &running) {
  const std::lock_guard<std::mutex> held(running.lock);
  return running.stopping ? running.stop_signal : 0;
}

// The children's environment with the entry telling the archive's geometry.
struct face_environment {
  std::string setting;
  std::vector<char *> pointers;
};

// Fills `made` in place, since `pointers` holds the address of the text in `setting`. Copying or
// moving the struct afterwards could leave that pointer aimed at the old text. The other pointers
// are borrowed from `common`, so both must live until the child has started.
void make_face_environment(char **common, const archive_geometry &geometry,
                           face_environment &made) {
  made.setting = geometry_setting(geometry);
  // The user's own entry of that name, if any, would be found first: only the archive's counts.
  const std::string prefix = std::string(geometry_variable) + "=";
  // The prefix ends in "=", so a variable whose name merely begins with the same letters is kept.
  for (char **entry = common; entry != nullptr && *entry != nullptr; ++entry)
    if (!std::string_view(*entry).starts_with(prefix)) made.pointers.push_back(*entry);
  // With no setting for this archive no entry is added, and the user's own one has still been
  // dropped.
  if (!made.setting.empty()) made.pointers.push_back(made.setting.data());
  // The list handed to a new program must end in a null pointer.
  made.pointers.push_back(nullptr);
}

// Runs one child with its input typed beforehand and its errors and outcome caught in files, and
// returns what it left behind. When start_error comes back non-zero no child ran and the facts are
// empty, so the caller must look at it first.
dialogue_facts run_dialogue(const work_folder &work, std::string_view typed, char **environment,
                            running_children &running, size_t worker, int &start_error) {
  dialogue_facts facts;
  const held_descriptor errors(make_capture_file("koveltra-errors"));
  const held_descriptor outcome(make_capture_file("koveltra-outcome"));
  const held_descriptor input(make_typed_input(std::string(typed)));
  start_error =
      errors.descriptor < 0 || outcome.descriptor < 0 || input.descriptor < 0 ? EMFILE : 0;
  if (start_error != 0) return facts;
  const pid_t child = start_dialogue_child(
      {work.folder, input.descriptor, errors.descriptor, outcome.descriptor, environment});
  // A negative return carries the error number: -EAGAIN becomes a start_error of EAGAIN.
  if (child < 0) {
    start_error = -child;
    return facts;
  }
  // A stop that came between the caller's test and this line found no child to signal, so the
  // child is signalled here. The wait below still follows, since it has to be reaped.
  if (!note_child(running, worker, child)) signal_child_group(child, SIGTERM);
  const child_end end = wait_for_child(child);
  // The entry is cleared before the child is reaped. Once reaped, its process number may be given
  // to another process, and stop_running_children would signal that one instead.
  note_child(running, worker, 0);
  reap_child(child);
  facts.exit_code = end.exit_code;
  facts.signal = end.signal;
  // Read only after the child has ended, so that all it wrote is there.
  facts.outcome_lines = read_capture_file(outcome.descriptor);
  facts.errors = read_capture_file(errors.descriptor);
  // Asked only after a failure, and here while the working folder still exists, to tell a full
  // disk from other causes.
  if (facts.exit_code != 0) facts.disk_full = folder_disk_full(work.folder);
  return facts;
}

// One face (or a lone archive) through the dialogue: put in, converted, judged. A failure's
// result, or nothing with `judged` filled.
std::optional<job_result> convert_face(const work_held &held, const std::string &path,
                                       const path_facts &facts, const dialogue::working_face &names,
                                       const archive_geometry &geometry,
                                       const job_settings &settings, running_children &running,
                                       size_t worker, job_result &result, archive_outcome &judged) {
  // Done before a turn is taken, so that bringing the archive in does not keep another dialogue
  // from starting. The device and inode are those of the file the entry's facts were taken from.
  if (const int error = put_archive(held.work, path, facts.device, facts.inode,
                                    std::string(names.archive), largest_archive_bytes);
      error != 0) {
    // The size is looked up anew, because the one in `facts` may be older than the refusal.
    if (error == EFBIG) return failure(too_large_detail(look_at_path(path).size_bytes));
    return is_disk_full(error) ? disk_full_failure()
                               : failure("cannot read the archive: " + plain_error(error));
  }
  face_environment environment;
  make_face_environment(settings.environment, geometry, environment);
  int start_error = 0;
  dialogue_facts said;
  {
    const dialogue_slot slot(running, worker); // released before the flush, for the next one
    // Asked after the turn has come, since the wait may have been long. Returning from here gives
    // the turn back through the slot's destructor.
    if (const int stop = stop_signal_of(running); stop != 0)
      return skipped(not_converted_detail(stop));
    // A worker that waited for its turn while another job met a full disk starts nothing.
    if (disk_was_full(running)) return skipped(std::string(disk_full_reason));
    said = run_dialogue(held.work, names.typed, environment.pointers.data(), running, worker,
                        start_error);
  }
  if (start_error != 0) return failure("cannot start the conversion: " + plain_error(start_error));
  // Kept before anything is judged, so a failed run's output reaches the report too. A dialogue
  // that could not start leaves no entry.
  result.runs.push_back({said.outcome_lines, said.errors});
  if (said.exit_code != 0 && geometry.format != 0)
    said.format = static_cast<unsigned char>(geometry.format); // told only for a failure
  // Only a child that ended badly is put down to the stop. One that finished with exit code 0 just
  // as the signal came is judged like any other.
  if (const int stop = stop_signal_of(running); stop != 0 && said.exit_code != 0)
    return failure("stopped by " + stop_signal_name(stop));
  judged = judge_dialogue(said);
  if (judged.status == archive_status::failed) {
    job_result failed;
    failed.outcome = judged;
    // judge_dialogue hands back only an outcome, so a full disk is recognised by its exact reason
    // and turned into the flag.
    failed.disk_full = judged.reason == disk_full_reason;
    return failed;
  }
  return std::nullopt;
}

// A failure of a joined pair's face, which names the face.
job_result of_face(job_result failed, const archive_entry &entry, size_t face) {
  // A skip keeps its reason unchanged, as it concerns the whole pair. The face's name in front
  // means the reason no longer equals disk_full_reason, so from here on only the disk_full flag
  // tells of it.
  if (entry.joined && failed.outcome.status == archive_status::failed)
    failed.outcome.reason =
        (face == 0 ? entry.face_0_shown : entry.face_1_shown) + ": " + failed.outcome.reason;
  return failed;
}

// A face's warnings added to the pair's outcome: its lists and its padding.
void add_face_outcome(archive_outcome &outcome, const archive_outcome &face) {
  // Called once for each face, in order, for a lone archive too. Padding and lists add up, while
  // the closing line is that of the last face.
  outcome.padding_bytes += face.padding_bytes;
  outcome.bad_crcs.insert(outcome.bad_crcs.end(), face.bad_crcs.begin(), face.bad_crcs.end());
  outcome.misplaced.insert(outcome.misplaced.end(), face.misplaced.begin(), face.misplaced.end());
  outcome.closing_line = face.closing_line;
  // Damage is only ever set here, so a sound second face does not hide a damaged first one.
  if (face.status == archive_status::damaged) outcome.status = archive_status::damaged;
}

// Reads only the start of the file and takes the size from the facts. A header that cannot be read
// is passed on as empty text, not reported as an error here.
archive_geometry geometry_of(const std::string &path, const path_facts &facts) {
  return geometry_of_archive(file_start(path, archive_header_bytes).value_or(""), facts.size_bytes);
}

// Faces both whole but of two disks; a cut face is left to its dialogue, which says so.
std::optional<job_result> judge_faces(const archive_entry &entry, const archive_geometry &face_0,
                                      const archive_geometry &face_1) {
  if (!entry.joined || face_0.faces == 0 || face_1.faces == 0 || same_disk_geometry(face_0, face_1))
    return std::nullopt;
  job_result failed =
      failure("the faces are not of one disk: " + entry.face_0_shown + " is " +
              geometry_words(face_0) + ", " + entry.face_1_shown + " is " + geometry_words(face_1));
  // The result already carries a geometry and no dialogue has run yet, so the callers return it as
  // it is.
  failed.geometry = face_0;
  return failed;
}

// The working folder: a check's among the scratch files (or in the collection run's memory folder),
// asking the output folder, without writing in it, whether it would take the image.
std::optional<job_result> make_job_folder(const archive_entry &entry, const job_settings &settings,
                                          work_held &held) {
  // The output folder is asked first, so a check reports the refusal a real run would meet before
  // it makes anything among the scratch files.
  if (settings.check) {
    if (const int error = folder_write_refusal(entry.output_folder); error != 0)
      return failure(folder_refusal(entry, error, settings));
    if (const int error = make_work_folder(scratch_folder(), settings.memory_folder, held.work);
        error != 0)
      return failure("cannot make a scratch folder in " + scratch_folder() + ": " +
                     plain_error(error));
    return std::nullopt;
  }
  if (entry.make_output_folder)
    if (const int error = make_folders(entry.output_folder); error != 0)
      return failure(folder_refusal(entry, error, settings));
  // Unless the memory folder is used, the working folder lies inside the output folder, which
  // keeps the final rename within one file system.
  if (const int error = make_work_folder(entry.output_folder, settings.memory_folder, held.work);
      error != 0)
    return is_disk_full(error) ? disk_full_failure()
                               : failure(folder_refusal(entry, error, settings));
  return std::nullopt;
}

// Goes from the cheapest refusal to the dearest: the output folder, an old image, the faces and
// the size limit are settled before a folder is made or a dialogue started. Then each face is
// converted in turn, a pair is joined, and the image is put in place last, so a failure before
// that leaves an old image as it was.
job_result convert_entry(const archive_entry &entry, const job_settings &settings,
                         running_children &running, size_t worker) {
  job_result result;
  result.geometry = geometry_of(entry.path, entry.facts);
  // failure() and skipped() build a fresh result, so what has been gathered is copied into it. If
  // face 1 of a pair fails, the output of face 0 is still reported.
  const auto with_runs = [&](job_result ended) {
    ended.runs = result.runs;
    ended.geometry = result.geometry;
    return ended;
  };
  // A check writes nothing to the output folder, so an error met there earlier does not end it
  // here.
  if (settings.output_error != 0 && !settings.check)
    return with_runs(failure(folder_refusal(entry, settings.output_error, settings)));
  if (auto old = judge_old_image(entry, settings)) return with_runs(*old);
  const archive_geometry face_1 =
      entry.joined ? geometry_of(entry.face_1_path, entry.face_1_facts) : archive_geometry{};
  if (auto different = judge_faces(entry, result.geometry, face_1)) return *different;
  // A dump that cannot be written whole would only end "inside a sector": said at once.
  const long long least_dump = least_dump_bytes(
      std::max(entry.facts.size_bytes, entry.joined ? entry.face_1_facts.size_bytes : 0));
  // A negative limit means there is none. For a pair the larger of the two archives decides.
  if (const long long limit = file_size_limit(); limit >= 0 && limit < least_dump)
    return with_runs(failure(file_size_limit_detail(limit, least_dump)));
  work_held held;
  if (auto refused = make_job_folder(entry, settings, held)) return with_runs(*refused);
  // Declared after `held` and so destroyed before it: the progress bar loses the folder before it
  // is removed. Changing the order of the two would let it read a folder already gone. The 256
  // stands in when the geometry gives no sector size, which keeps the divisor above 0.
  const work_shown shown(running, worker, held.work.folder,
                         result.geometry.sector_bytes > 0 ? result.geometry.sector_bytes : 256);

  const size_t faces = entry.joined ? 2 : 1;
  archive_outcome &outcome = result.outcome;
  outcome.status = archive_status::ok;
  for (size_t face = 0; face < faces; ++face) {
    archive_outcome judged;
    const bool first = face == 0;
    // Both faces share one working folder, and working_faces[face] gives each its own file names
    // there. The first failure ends the job, so face 1 is not tried after a failed face 0.
    if (auto failed = convert_face(held, first ? entry.path : entry.face_1_path,
                                   first ? entry.facts : entry.face_1_facts,
                                   dialogue::working_faces[face], first ? result.geometry : face_1,
                                   settings, running, worker, result, judged))
      return with_runs(of_face(*failed, entry, face));
    add_face_outcome(outcome, judged);
  }
  // Decided before the joining and placing, so a damaged image does not reach the output folder
  // under --strict. It holds for a check as well.
  if (outcome.status == archive_status::damaged && settings.strict) {
    outcome.status = archive_status::failed;
    outcome.reason = "damaged, and --strict takes no damaged image";
    return result;
  }

  const std::string image(dialogue::working_faces[0].image);
  if (entry.joined)
    if (const int error =
            join_work_files(held.work, image, std::string(dialogue::working_faces[1].image));
        error != 0)
      return with_runs(is_disk_full(error)
                           ? disk_full_failure()
                           : failure("the faces could not be joined: " + plain_error(error)));
  // A negative size means there is no such file, although the dialogue was not judged a failure.
  // For a pair this is the size after joining.
  const long long image_bytes = work_file_size(held.work, image);
  if (image_bytes < 0) return with_runs(failure("the dialogue made no image"));
  const long long sector_size =
      result.geometry.sector_bytes > 0 ? result.geometry.sector_bytes : 256;
  // For example, 327680 bytes in sectors of 256 give 1280.
  result.sectors = image_bytes / sector_size;
  // Faces in one archive times the number of archives: a pair of one-faced archives gives 1 * 2 =
  // 2.
  result.faces = result.geometry.faces * static_cast<long long>(faces);
  if (settings.check) return result; // the image goes with the scratch folder
  // The same placing for one face and for a joined pair's image: copied beside its name when
  // made in the memory folder, flushed with its group, renamed.
  if (const int error =
          place_image(*settings.groups, held.work, image, entry.image_name, settings.no_clobber);
      error != 0) {
    // judge_old_image found the way free, but an image may have appeared during the conversion. It
    // then gets the same answer as one found at the start.
    if (error == EEXIST) return with_runs(skipped(entry.image_shown + " exists"));
    if (error == EISDIR) return with_runs(failure(entry.image_shown + " is a folder"));
    if (is_disk_full(error)) return with_runs(disk_full_failure());
    if (error == EROFS || error == EACCES || error == EPERM)
      return with_runs(failure(folder_refusal(entry, error, settings)));
    return with_runs(failure("cannot put the image in place: " + plain_error(error)));
  }
  return result;
}

// What the dialogue would say of an archive that is no SAP archive or not whole sides, in the
// words of the tool's message.
std::optional<std::string> archive_refusal(const archive_geometry &geometry) {
  // Returns nothing for a whole archive, which is one whose geometry has at least one face.
  if (!geometry.sap) return std::string("not a SAP archive");
  if (geometry.faces > 0) return std::nullopt;
  const long long side = geometry.format == 1 ? 1280 : 640;
  // A record begun but not complete counts as one more, so 640 whole records and a few extra bytes
  // make 641.
  const long long begun = geometry.records + (geometry.extra_bytes != 0 ? 1 : 0);
  // Rounds up to whole sides. With 640 to a side, 700 records give (700 + 639) / 640 = 2 sides, so
  // the message says 700 of 1280. An archive with no record at all is measured against one side.
  const long long expected = begun == 0 ? side : (begun + side - 1) / side * side;
  return "the archive is cut (" + with_thousands(geometry.records) + " of " +
         with_thousands(expected) + " sector records)";
}

} // namespace

// Foretells a job's result without starting a dialogue or making a folder. Since no dialogue will
// speak, the archive's form is judged here by archive_refusal, which convert_entry leaves to the
// dialogue.
job_result plan_conversion_job(const archive_entry &entry, const job_settings &settings) {
  job_result result;
  // The entry already has its outcome, so neither the archive nor the output folder is looked at.
  if (entry.decided) {
    result.outcome = entry.outcome;
    return result;
  }
  result.geometry = geometry_of(entry.path, entry.facts);
  if (auto old = judge_old_image(entry, settings)) {
    old->geometry = result.geometry;
    return *old;
  }
  const archive_geometry face_1 =
      entry.joined ? geometry_of(entry.face_1_path, entry.face_1_facts) : archive_geometry{};
  const auto refused = [&](const std::string &why) {
    job_result failed = failure(why);
    failed.geometry = result.geometry;
    return failed;
  };
  if (const auto why = archive_refusal(result.geometry))
    return refused(entry.joined ? entry.face_0_shown + ": " + *why : *why);
  if (entry.joined)
    if (const auto why = archive_refusal(face_1)) return refused(entry.face_1_shown + ": " + *why);
  // Both archives have passed archive_refusal and so have faces, which means a pair really is
  // compared here and not left undecided.
  if (auto different = judge_faces(entry, result.geometry, face_1)) return *different;
  if (const int error = folder_write_refusal(entry.output_folder); error != 0)
    return refused(folder_refusal(entry, error, settings));
  result.outcome.status = archive_status::ok;
  result.planned = true;
  result.faces = result.geometry.faces * (entry.joined ? 2 : 1);
  // judge_faces has passed the pair as one disk, so face 0's numbers are simply doubled: 640
  // records in one face give 1280 sectors and 2 faces.
  result.sectors = result.geometry.records * (entry.joined ? 2 : 1);
  return result;
}

job_result run_conversion_job(const archive_entry &entry, size_t place,
                              const job_settings &settings, running_children &running,
                              size_t worker) {
  // Must come before convert_entry, because dialogue_slot takes its place in the queue from here.
  running.archive_of_worker[worker] = place; // read by this worker alone
  // A monotonic clock is not moved by a change of the system time. The elapsed time includes the
  // wait for a turn.
  const int64_t started_ms = monotonic_ms();
  job_result result = convert_entry(entry, settings, running, worker);
  result.elapsed_ms = monotonic_ms() - started_ms;
  // Catches a full disk that came through folder_refusal, as from make_folders, where only the
  // reason tells of it.
  if (result.outcome.reason == disk_full_reason) result.disk_full = true;
  // Workers still waiting for a turn see this in convert_face and skip their archives instead of
  // filling the disk further.
  if (result.disk_full) note_disk_full(running);
  return result;
}

// Sets the number of free turns and does not add to it, so it belongs before any dialogue holds
// one: with 4 jobs and one turn out, its return would make 5. Workers already waiting are woken to
// look again.
void give_dialogue_turns(running_children &running, size_t jobs) {
  {
    const std::lock_guard<std::mutex> held(running.turns.lock);
    running.turns.free = jobs;
  }
  running.turns.freed.notify_all();
}

// Adds up the sectors written so far by the conversions now running. The lock is held throughout,
// which keeps each folder's descriptor open while its files are measured.
long long running_sectors(running_children &running) {
  const std::lock_guard<std::mutex> held(running.lock);
  long long sectors = 0;
  for (size_t worker = 0; worker < running.work_of_worker.size(); ++worker) {
    const int folder = running.work_of_worker[worker];
    if (folder < 0) continue;
    long long bytes = 0;
    // An image not yet made has a negative size and counts as 0. The same goes for the second name
    // when a lone archive is converted.
    for (const dialogue::working_face &names : dialogue::working_faces)
      bytes += std::max(file_size_in(folder, std::string(names.image)), 0LL);
    // Divided worker by worker, since the disks may differ in sector size: 163840 bytes count as
    // 640 sectors of 256 but as 1280 of 128.
    sectors += bytes / running.sector_bytes_of_worker[worker];
  }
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

// `stop_signal` is the one named in the messages and `sent` the one the children get, so a later
// call can send a stronger signal under the same name. `stopping` is raised under the lock that
// note_child takes, which covers a child started at this very moment.
void stop_running_children(running_children &running, int stop_signal, int sent) {
  const std::lock_guard<std::mutex> held(running.lock);
  running.stopping = true;
  running.stop_signal = stop_signal;
  // 0 marks a worker without a child. It must not be signalled, as group 0 would mean the
  // program's own group.
  for (const pid_t child : running.child_of_worker)
    if (child > 0) signal_child_group(child, sent);
}

// For an archive whose dialogue had not begun. One cut off in the middle is a failure with its own
// words in convert_face.
std::string not_converted_detail(int stop_signal) {
  return "not converted: stopped by " + stop_signal_name(stop_signal);
}
