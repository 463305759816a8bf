// The collection run: workers take the archives in turn, each running one conversion job at a time;
// the main thread prints each archive's line as soon as all before it are done, draws the progress
// bar and turns a stop signal into the end of the collection run.

#include "collection/collection_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "collection/archive_entries.h"
#include "collection/collection_options.h"
#include "collection/conversion_job.h"
#include "collection/job_fit.h"
#include "collection/json_report.h"
#include "collection/leftover_folders.h"
#include "collection/progress_bar.h"
#include "collection/report_lines.h"
#include "platform/host/child_process.h"
#include "platform/host/host_limits.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_terminal.h"
#include "platform/host/memory_arenas.h"
#include "platform/host/memory_folder.h"
#include "platform/host/stop_signals.h"
#include "platform/host/worker_threads.h"

namespace {

constexpr int usage_exit = 2;
constexpr uint64_t work_room_bytes = 4 * 1024 * 1024;
constexpr int no_wake_look_ms = 20;
constexpr size_t plan_lines_bytes = 64 * 1024;

struct collection_work {
  archive_list archives;
  // Under `finished`: the results done and not yet printed (the report keeps argument order,
  // so only those after an archive still running wait here), and the counts of all done.
  std::map<size_t, job_result> unprinted;
  size_t done_count = 0;
  long long done_sectors = 0;
  std::mutex finished;
  std::atomic<size_t> next{0};
  std::atomic<size_t> workers_left{0};
  running_children running;
  image_groups groups;
  job_settings settings;
  wake_pipe wake_main;
};

// The room one working folder takes at most: its archives (both faces of a joined pair), a
// face's dump (about 4.3 times its archive) and the images, for the largest job of the collection
// run; at least the room of a whole 80-track face.
uint64_t room_of_a_job(const archive_list &archives) {
  off_t largest = 0;
  for (size_t i = 0; i < archives.items.size(); ++i)
    largest = std::max(largest, archive_bytes(archives, i));
  return std::max(work_room_bytes, static_cast<uint64_t>(largest) * 7);
}

// A job that runs out of memory or of threads fails alone, in plain words.
job_result guarded_job(const archive_entry &entry, size_t index, collection_work &work,
                       size_t worker) {
  const auto failed = [](std::string reason) {
    job_result result;
    result.outcome = plain_outcome(archive_status::failed, std::move(reason));
    return result;
  };
  try {
    return run_conversion_job(entry, index, work.settings, work.running, worker);
  } catch (const std::bad_alloc &) {
    return failed("not enough memory");
  } catch (const std::system_error &error) {
    return failed(error.code().message());
  } catch (const std::exception &error) {
    return failed(error.what());
  }
}

void run_worker(collection_work &work, size_t worker) {
  for (;;) {
    {
      const std::lock_guard<std::mutex> held(work.running.lock);
      if (work.running.stopping) break;
    }
    const size_t index = work.next++;
    if (index >= work.archives.items.size()) break;
    const archive_entry entry = archive_at(work.archives, index);
    job_result result;
    if (entry.decided)
      result.outcome = entry.outcome;
    else if (disk_was_full(work.running)) // no new conversion on a full disk
      result.outcome = plain_outcome(archive_status::skipped, std::string(disk_full_reason));
    else
      result = guarded_job(entry, index, work, worker);
    {
      const std::lock_guard<std::mutex> held(work.finished);
      ++work.done_count;
      work.done_sectors += result.sectors;
      work.unprinted.emplace(index, std::move(result));
    }
    wake(work.wake_main);
  }
  leave_image_groups(work.groups);
  --work.workers_left;
  wake(work.wake_main);
}

// Not one worker could be had: every archive still to convert fails, and says why.
void fail_unstarted(collection_work &work, int error) {
  const std::string reason =
      "cannot start a worker thread: " + std::system_category().message(error);
  const std::lock_guard<std::mutex> held(work.finished);
  for (size_t i = 0; i < work.archives.items.size(); ++i) {
    job_result result;
    result.outcome = archive_decided(work.archives, i)
                         ? archive_at(work.archives, i).outcome
                         : plain_outcome(archive_status::failed, reason);
    work.unprinted.emplace(i, std::move(result));
  }
  work.done_count = work.archives.items.size();
}

void count(report_counts &counts, archive_status status) {
  switch (status) {
  case archive_status::ok:
    ++counts.converted;
    break;
  case archive_status::damaged:
    ++counts.converted;
    ++counts.damaged;
    break;
  case archive_status::failed:
    ++counts.failed;
    break;
  case archive_status::skipped:
    ++counts.skipped;
    break;
  }
}

struct report_state {
  bool json = false;
  size_t printed = 0;
  long long planned = 0;
  report_counts counts;
  long long sectors = 0;
  bool bar = false;
  bool verbose = false;
  bool bar_shown = false;
  int64_t last_drawn_ms = -bar_redraw_ms;
  int64_t started_ms = 0;
};

void clear_bar(report_state &report) {
  if (!report.bar_shown) return;
  write_whole(STDERR_FILENO, bar_clear_text);
  report.bar_shown = false;
}

// Lines go out in one write each batch, the bar cleared first: on a shared terminal nothing of
// the bar stays on a line.
void print_lines(report_state &report, const std::string &lines) {
  if (lines.empty()) return;
  clear_bar(report);
  write_whole(STDOUT_FILENO, lines);
}

std::string line_of(report_state &report, const archive_entry &entry, const job_result &result) {
  report.sectors += result.sectors;
  if (result.planned)
    ++report.planned;
  else
    count(report.counts, result.outcome.status);
  if (report.json) return json_archive_line(entry, result);
  if (result.planned)
    return planned_line(entry.shown, entry.image_shown,
                        geometry_words(result.geometry) + (entry.joined ? ", faces joined" : ""));
  return report_line(result.outcome, entry.shown, entry.image_shown, report.verbose);
}

// Every line whose archives before it are all done.
void print_ready_lines(collection_work &work, report_state &report) {
  std::string lines;
  {
    const std::lock_guard<std::mutex> held(work.finished);
    for (auto next = work.unprinted.begin();
         next != work.unprinted.end() && next->first == report.printed;
         next = work.unprinted.erase(next)) {
      lines += line_of(report, archive_at(work.archives, report.printed), next->second);
      forget_archive(work.archives, report.printed); // its names are needed no more
      ++report.printed;
    }
  }
  print_lines(report, lines);
}

void draw_bar(collection_work &work, report_state &report, int64_t at) {
  progress_counts counts;
  {
    const std::lock_guard<std::mutex> held(work.finished);
    counts.done = static_cast<long long>(work.done_count);
    counts.sectors = work.done_sectors;
  }
  counts.running_sectors = running_sectors(work.running);
  counts.sectors += counts.running_sectors;
  counts.total = static_cast<long long>(work.archives.items.size());
  counts.elapsed_ms = at - report.started_ms;
  // Auto-wrap off while the bar is written: a terminal made narrower since its width was read
  // cuts the bar at its margin instead of wrapping a piece of it onto the next row.
  write_whole(STDERR_FILENO,
              "\x1b[?7l" + progress_bar_text(counts, error_stream_columns()) + "\x1b[?7h");
  report.bar_shown = true;
  report.last_drawn_ms = at;
}

// Until every worker has ended: lines and the bar as archives finish. With the bar, the lines
// go out at its redraws, at most ten a second, and the bar right after them, so it is on the
// screen all the while. A first stop signal ends the running dialogues with SIGTERM, a second
// one with SIGKILL, for a dialogue that would not end. The signal that stopped the collection run,
// or 0.
int follow_workers(collection_work &work, report_state &report, int stop_events) {
  int stop_signal = 0;
  while (work.workers_left > 0) {
    int timeout = -1;
    if (report.bar && stop_signal == 0)
      timeout = static_cast<int>(std::clamp<int64_t>(
          report.last_drawn_ms + bar_redraw_ms - monotonic_ms(), 0, bar_redraw_ms));
    bool signalled = false, woken = false;
    // Without a wake-up pipe (no descriptor left for it) the loop looks every few ms.
    if (work.wake_main.read_end < 0) timeout = no_wake_look_ms;
    wait_for_input(stop_events, signalled, work.wake_main.read_end, woken, timeout);
    if (signalled) {
      if (const int signal = read_stop_signal(stop_events); signal != 0) {
        stop_running_children(work.running, stop_signal == 0 ? signal : stop_signal,
                              stop_signal == 0 ? SIGTERM : SIGKILL);
        stop_image_groups(work.groups);
        if (stop_signal == 0) stop_signal = signal;
        clear_bar(report); // with what the terminal echoed on it
      }
    }
    if (woken) drain_wake_pipe(work.wake_main.read_end);
    if (stop_signal != 0) continue; // the lines wait for the workers, in argument order
    if (!report.bar) {
      print_ready_lines(work, report);
      continue;
    }
    const int64_t at = monotonic_ms();
    if (at - report.last_drawn_ms < bar_redraw_ms) continue;
    print_ready_lines(work, report);
    draw_bar(work, report, at);
  }
  return stop_signal;
}

struct worker_start {
  collection_work *work = nullptr;
  size_t worker = 0;
};

void run_started_worker(void *start) {
  const worker_start &given = *static_cast<const worker_start *>(start);
  run_worker(*given.work, given.worker);
}

// After a stop: the archives done after one that was not, each on its line, and those never
// started in one line.
void print_remaining_lines(collection_work &work, report_state &report, int stop_signal) {
  std::string lines;
  long long not_started = 0;
  for (size_t i = report.printed; i < work.archives.items.size(); ++i) {
    if (const auto result = work.unprinted.find(i); result != work.unprinted.end()) {
      lines += line_of(report, archive_at(work.archives, i), result->second);
      continue;
    }
    if (report.json) { // a script reads one object for each archive
      job_result not_run;
      not_run.outcome = plain_outcome(archive_status::skipped, not_converted_detail(stop_signal));
      lines += line_of(report, archive_at(work.archives, i), not_run);
      continue;
    }
    count(report.counts, archive_status::skipped);
    ++not_started;
  }
  report.printed = work.archives.items.size();
  if (not_started > 0)
    lines += not_started_line(not_started, "stopped by " + stop_signal_name(stop_signal));
  print_lines(report, lines);
}

// The summary, text or JSON, and the run's exit code.
int finish_report(const report_state &report, run_mode mode, int stop_signal,
                  long long archives_below) {
  const int exit_code = stop_signal != 0 ? usage_exit : report.counts.failed > 0 ? 1 : 0;
  const int64_t elapsed_ms = monotonic_ms() - report.started_ms;
  const std::string stopped = stop_signal != 0 ? stop_signal_name(stop_signal) : std::string();
  if (report.json) {
    const json_summary summary{.counts = report.counts,
                               .planned = report.planned,
                               .archives_below = archives_below,
                               .sectors = report.sectors,
                               .elapsed_ms = elapsed_ms,
                               .stop_signal = stopped,
                               .exit_code = exit_code,
                               .mode = mode};
    write_whole(STDOUT_FILENO, json_summary_line(summary));
    return exit_code;
  }
  write_whole(STDOUT_FILENO,
              mode == run_mode::dry_run
                  ? dry_run_summary_line(report.counts, report.planned, archives_below)
                  : summary_line(report.counts, elapsed_ms, stopped, archives_below,
                                 mode == run_mode::check));
  return exit_code;
}

int usage_failure(const std::string &message) {
  write_whole(STDERR_FILENO, "koveltra: " + message + "\nTry 'koveltra --help'.\n");
  return usage_exit;
}

} // namespace

int run_collection(const std::vector<std::string> &arguments, const collection_texts &texts) {
  const collection_options options =
      parse_collection_options(arguments, [](const std::string &word) {
        const path_facts facts = look_at_path(word);
        return facts.kind != path_kind::missing || facts.broken_link;
      });
  if (options.help) return write_whole(STDOUT_FILENO, texts.help) ? 0 : 1;
  if (options.version) return write_whole(STDOUT_FILENO, texts.version) ? 0 : 1;
  if (!options.usage_error.empty()) return usage_failure(options.usage_error);
  const bool writes = !options.check && !options.dry_run;
  int output_error = 0;
  if (!options.output_folder.empty()) {
    // A folder that cannot be made fails each archive, saying why; a check or a dry run makes
    // none.
    if (writes) output_error = make_folders(options.output_folder);
    if (const path_facts out = look_at_path(options.output_folder);
        out.kind != path_kind::folder && out.kind != path_kind::missing)
      return usage_failure("-o " + options.output_folder + " is not a folder");
  }

  share_one_memory_arena();
  const int stop_events = take_stop_signals();
  report_state report;
  report.started_ms = monotonic_ms();
  // A pipe's reader writes its lines to the terminal in its own time, which no bar drawn
  // meanwhile can keep clear of: no bar then.
  report.bar =
      !options.quiet && !options.dry_run && error_stream_is_terminal() && !output_stream_is_pipe();
  report.verbose = options.verbose;
  report.json = options.json;
  const run_mode mode = options.dry_run ? run_mode::dry_run
                        : options.check ? run_mode::check
                                        : run_mode::convert;

  collection_work work;
  archive_listing listing = list_archive_entries(options.archives, options.output_folder,
                                                 options.recursive, options.join_faces);
  work.archives = std::move(listing.archives);
  give_back_free_memory();
  if (!options.dry_run) remove_leftover_folders(work.archives, options.check);
  if (options.dry_run) {
    const job_settings settings{.output_given = !options.output_folder.empty(),
                                .no_clobber = options.no_clobber,
                                .strict = options.strict};
    std::string lines;
    for (size_t i = 0; i < work.archives.items.size(); ++i) {
      const archive_entry entry = archive_at(work.archives, i);
      lines += line_of(report, entry, plan_conversion_job(entry, settings));
      // Written as they come, so that a long collection run's plan is not held whole.
      if (lines.size() >= plan_lines_bytes) {
        print_lines(report, lines);
        lines.clear();
      }
    }
    print_lines(report, lines);
    return finish_report(report, mode, 0, listing.archives_below);
  }
  work.wake_main = make_wake_pipe();
  child_environment environment;
  make_child_environment(environment);
  work.settings = {.output_given = !options.output_folder.empty(),
                   .output_error = output_error,
                   .no_clobber = options.no_clobber,
                   .strict = options.strict,
                   .check = options.check,
                   .environment = environment.pointers.data(),
                   .groups = &work.groups};
  job_fit fit = fit_jobs(static_cast<size_t>(options.jobs > 0 ? options.jobs : processors_online()),
                         work.archives.items.size(), descriptors_allowed(), address_space_left());
  work.running.child_of_worker.assign(fit.workers, 0);
  work.running.work_of_worker.assign(fit.workers, -1);
  work.running.sector_bytes_of_worker.assign(fit.workers, 256);
  work.running.archive_of_worker.assign(fit.workers, 0);
  // Each worker's working folder holds an archive, its dump and its image: about 2.1 MB for an
  // 80-track face, more for a joined pair or an archive of several faces.
  memory_folder memory =
      make_memory_folder(static_cast<uint64_t>(fit.workers) * room_of_a_job(work.archives));
  work.settings.memory_folder = memory.folder;
  work.workers_left = fit.workers;
  use_thread_stacks_of(worker_stack_bytes);
  // Each thread's record stays where it is while the thread runs. The workers wait for a
  // dialogue's turn until the turns are given, once it is known how many threads could be had.
  std::vector<worker_thread> threads(fit.workers);
  std::vector<worker_start> starts(fit.workers);
  size_t started = 0;
  int thread_error = 0;
  for (; started < fit.workers; ++started) {
    starts[started] = {&work, started};
    thread_error = start_worker_thread(threads[started], run_started_worker, &starts[started]);
    if (thread_error != 0) break;
  }
  threads.resize(started);
  if (threads.size() < fit.workers) {
    work.workers_left -= fit.workers - threads.size();
    if (threads.size() < fit.jobs && !threads.empty())
      fit.told = fewer_threads_told(threads.size(), fit.jobs);
    fit.jobs = std::max<size_t>(1, std::min(fit.jobs, threads.size()));
  }
  if (!fit.told.empty()) write_whole(STDERR_FILENO, fit.told);
  if (threads.empty()) fail_unstarted(work, thread_error);
  start_image_groups(work.groups, std::max<size_t>(threads.size(), 1), fit.jobs);
  give_dialogue_turns(work.running, fit.jobs);

  const int stop_signal = follow_workers(work, report, stop_events);
  for (worker_thread &thread : threads)
    join_worker_thread(thread);
  end_image_groups(work.groups);
  remove_memory_folder(memory);
  print_ready_lines(work, report);
  if (stop_signal != 0) print_remaining_lines(work, report, stop_signal);
  clear_bar(report);
  return finish_report(report, mode, stop_signal, listing.archives_below);
}
