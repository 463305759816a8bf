// The batch: workers take the archives in turn, each running one conversion job at a time; the
// main thread prints each archive's line as soon as all before it are done, draws the progress
// bar and turns a stop signal into the end of the batch.

#include "collection/collection_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "collection/archive_entries.h"
#include "collection/collection_options.h"
#include "collection/conversion_job.h"
#include "collection/progress_bar.h"
#include "collection/report_lines.h"
#include "platform/host/child_process.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_terminal.h"
#include "platform/host/memory_arenas.h"
#include "platform/host/stop_signals.h"

namespace {

constexpr int usage_exit = 2;

struct batch {
  std::vector<archive_entry> entries;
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

void run_worker(batch &work, size_t worker) {
  for (;;) {
    {
      const std::lock_guard<std::mutex> held(work.running.lock);
      if (work.running.stopping) break;
    }
    const size_t index = work.next++;
    if (index >= work.entries.size()) break;
    const archive_entry &entry = work.entries[index];
    job_result result = entry.decided
                            ? job_result{entry.status, entry.detail, 0}
                            : run_conversion_job(entry, work.settings, work.running, worker);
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
  size_t printed = 0;
  report_counts counts;
  long long sectors = 0;
  bool bar = false;
  bool bar_shown = false;
  int64_t last_drawn_ms = -bar_redraw_ms;
  int64_t started_ms = 0;
};

void print_line(report_state &report, const archive_entry &entry, const job_result &result) {
  if (report.bar_shown) {
    write_whole(STDERR_FILENO, bar_clear_text);
    report.bar_shown = false;
  }
  write_whole(STDOUT_FILENO,
              report_line(result.status, entry.shown, entry.image_shown, result.detail));
  count(report.counts, result.status);
}

// Every line whose archives before it are all done.
void print_ready_lines(batch &work, report_state &report) {
  const std::lock_guard<std::mutex> held(work.finished);
  for (auto next = work.unprinted.begin();
       next != work.unprinted.end() && next->first == report.printed;
       next = work.unprinted.erase(next)) {
    report.sectors += next->second.sectors;
    print_line(report, work.entries[report.printed], next->second);
    work.entries[report.printed] = archive_entry{}; // its names are needed no more
    ++report.printed;
  }
}

void draw_bar(batch &work, report_state &report, bool now) {
  if (!report.bar) return;
  const int64_t at = monotonic_ms();
  if (!now && at - report.last_drawn_ms < bar_redraw_ms) return;
  progress_counts counts;
  {
    const std::lock_guard<std::mutex> held(work.finished);
    counts.done = static_cast<long long>(work.done_count);
    counts.sectors = work.done_sectors;
  }
  counts.total = static_cast<long long>(work.entries.size());
  counts.elapsed_ms = at - report.started_ms;
  write_whole(STDERR_FILENO, progress_bar_text(counts, error_stream_columns()));
  report.bar_shown = true;
  report.last_drawn_ms = at;
}

// Until every worker has ended: lines and the bar as archives finish. A first stop signal ends
// the running dialogues with SIGTERM, a second one with SIGKILL, for a dialogue that would not
// end. The signal that stopped the batch, or 0.
int follow_workers(batch &work, report_state &report, int stop_events) {
  int stop_signal = 0;
  while (work.workers_left > 0) {
    bool signalled = false, woken = false;
    wait_for_input(stop_events, signalled, work.wake_main.read_end, woken,
                   report.bar && stop_signal == 0 ? static_cast<int>(bar_redraw_ms) : -1);
    if (signalled) {
      if (const int signal = read_stop_signal(stop_events); signal != 0) {
        stop_running_children(work.running, stop_signal == 0 ? signal : stop_signal,
                              stop_signal == 0 ? SIGTERM : SIGKILL);
        stop_image_groups(work.groups);
        if (stop_signal == 0) stop_signal = signal;
      }
    }
    if (woken) drain_wake_pipe(work.wake_main.read_end);
    if (stop_signal != 0) continue; // the lines wait for the workers, in argument order
    print_ready_lines(work, report);
    draw_bar(work, report, false);
  }
  return stop_signal;
}

// After a stop: the archives that never started, and those done after one that did not.
void print_remaining_lines(batch &work, report_state &report, int stop_signal) {
  for (size_t i = report.printed; i < work.entries.size(); ++i) {
    if (const auto result = work.unprinted.find(i); result != work.unprinted.end()) {
      print_line(report, work.entries[i], result->second);
    } else {
      print_line(report, work.entries[i],
                 {archive_status::skipped, not_converted_detail(stop_signal), 0});
    }
  }
}

int usage_failure(const std::string &message) {
  write_whole(STDERR_FILENO, "koveltra: " + message + "\nTry 'koveltra --help'.\n");
  return usage_exit;
}

} // namespace

int run_collection(const std::vector<std::string> &arguments, const collection_texts &texts) {
  const collection_options options = parse_collection_options(arguments);
  if (options.help) return write_whole(STDOUT_FILENO, texts.help) ? 0 : 1;
  if (options.version) return write_whole(STDOUT_FILENO, texts.version) ? 0 : 1;
  if (!options.usage_error.empty()) return usage_failure(options.usage_error);
  if (!options.output_folder.empty()) {
    make_folders(options.output_folder); // a folder that cannot be made fails each archive
    if (const path_facts out = look_at_path(options.output_folder);
        out.kind != path_kind::folder && out.kind != path_kind::missing)
      return usage_failure("-o " + options.output_folder + " is not a folder");
  }

  share_one_memory_arena();
  const int stop_events = take_stop_signals();
  report_state report;
  report.started_ms = monotonic_ms();
  report.bar = !options.quiet && error_stream_is_terminal();

  batch work;
  work.entries = list_archive_entries(options.archives, options.output_folder);
  work.wake_main = make_wake_pipe();
  child_environment environment;
  make_child_environment(environment);
  work.settings = {options.no_clobber, options.strict, environment.pointers.data(), &work.groups};
  // A worker that runs a dialogue holds up to 8 descriptors at once (two folders, the child's
  // three, their copies), one that waits for its image's group the two folders: the jobs and
  // three waiting workers for each must fit, with room for the standard ones.
  const size_t fit = static_cast<size_t>(std::max(descriptors_allowed() - 32, 14L) / 14);
  const size_t jobs =
      std::min<size_t>({static_cast<size_t>(options.jobs > 0 ? options.jobs : processors_online()),
                        std::max<size_t>(work.entries.size(), 1), fit});
  // The workers past the jobs wait for their image's group while the others run dialogues:
  // with fewer than three for each job, a group slow to flush left the dialogues idle (more
  // gained little, each thread's stack counting in the command's memory).
  const size_t workers = std::min<size_t>(4 * jobs, std::max<size_t>(work.entries.size(), 1));
  work.running.child_of_worker.assign(workers, 0);
  work.running.dialogues.release(static_cast<std::ptrdiff_t>(jobs) - 1);

  work.workers_left = workers;
  start_image_groups(work.groups, workers, jobs);
  std::vector<std::thread> threads;
  for (size_t worker = 0; worker < workers; ++worker)
    threads.emplace_back(run_worker, std::ref(work), worker);

  const int stop_signal = follow_workers(work, report, stop_events);
  for (std::thread &thread : threads)
    thread.join();
  end_image_groups(work.groups);
  print_ready_lines(work, report);
  print_remaining_lines(work, report, stop_signal);
  if (report.bar_shown) write_whole(STDERR_FILENO, bar_clear_text);
  write_whole(STDOUT_FILENO,
              summary_line(report.counts, monotonic_ms() - report.started_ms,
                           stop_signal != 0 ? stop_signal_name(stop_signal) : std::string()));
  if (stop_signal != 0) return usage_exit;
  return report.counts.failed > 0 ? 1 : 0;
}
