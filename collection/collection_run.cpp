// The batch: workers take the archives in turn, each running one conversion job at a time; the
// main thread prints each archive's line as soon as all before it are done, draws the progress
// bar and turns a stop signal into the end of the batch.

#include "collection/collection_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>

#include "collection/archive_entries.h"
#include "collection/collection_options.h"
#include "collection/conversion_job.h"
#include "collection/job_fit.h"
#include "collection/leftover_folders.h"
#include "collection/progress_bar.h"
#include "collection/report_lines.h"
#include "platform/host/child_process.h"
#include "platform/host/host_limits.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_terminal.h"
#include "platform/host/stop_signals.h"
#include "platform/host/worker_threads.h"

namespace {

constexpr int usage_exit = 2;
constexpr int no_wake_look_ms = 20;

struct batch {
  std::vector<archive_entry> entries;
  std::vector<job_result> results;
  std::vector<char> done; // written under `finished`
  std::mutex finished;
  std::atomic<size_t> next{0};
  std::atomic<size_t> workers_left{0};
  running_children running;
  job_settings settings;
  wake_pipe wake_main;
};

// A job that runs out of memory or of threads fails alone, in plain words.
job_result guarded_job(const archive_entry &entry, batch &work, size_t worker) {
  try {
    return run_conversion_job(entry, work.settings, work.running, worker);
  } catch (const std::bad_alloc &) {
    return {archive_status::failed, "not enough memory; no image written", 0};
  } catch (const std::system_error &error) {
    return {archive_status::failed, error.code().message() + "; no image written", 0};
  } catch (const std::exception &error) {
    return {archive_status::failed, std::string(error.what()) + "; no image written", 0};
  }
}

void run_worker(batch &work, size_t worker) {
  for (;;) {
    {
      const std::lock_guard<std::mutex> held(work.running.lock);
      if (work.running.stopping) break;
    }
    const size_t index = work.next++;
    if (index >= work.entries.size()) break;
    const archive_entry &entry = work.entries[index];
    job_result result = entry.decided ? job_result{entry.status, entry.detail, 0}
                                      : guarded_job(entry, work, worker);
    {
      const std::lock_guard<std::mutex> held(work.finished);
      work.results[index] = std::move(result);
      work.done[index] = 1;
    }
    wake(work.wake_main);
  }
  --work.workers_left;
  wake(work.wake_main);
}

// Not one worker could be had: every archive still to convert fails, and says why.
void fail_unstarted(batch &work, int error) {
  const std::string detail =
      "cannot start a worker thread: " + std::system_category().message(error) +
      "; no image written";
  for (size_t i = 0; i < work.entries.size(); ++i) {
    work.results[i] = work.entries[i].decided
                          ? job_result{work.entries[i].status, work.entries[i].detail, 0}
                          : job_result{archive_status::failed, detail, 0};
    work.done[i] = 1;
  }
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
  while (report.printed < work.entries.size() && work.done[report.printed] != 0) {
    const job_result &result = work.results[report.printed];
    report.sectors += result.sectors;
    print_line(report, work.entries[report.printed], result);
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
    for (size_t i = 0; i < work.entries.size(); ++i) {
      if (work.done[i] == 0) continue;
      ++counts.done;
      counts.sectors += work.results[i].sectors;
    }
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
    // Without a wake-up pipe (no descriptor left for it) the loop looks every few ms.
    const int wait_ms = work.wake_main.read_end < 0      ? no_wake_look_ms
                        : report.bar && stop_signal == 0 ? static_cast<int>(bar_redraw_ms)
                                                         : -1;
    wait_for_input(stop_events, signalled, work.wake_main.read_end, woken, wait_ms);
    if (signalled) {
      if (const int signal = read_stop_signal(stop_events); signal != 0) {
        stop_running_children(work.running, stop_signal == 0 ? signal : stop_signal,
                              stop_signal == 0 ? SIGTERM : SIGKILL);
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

struct worker_start {
  batch *work = nullptr;
  size_t worker = 0;
};

void run_started_worker(void *start) {
  const worker_start &given = *static_cast<const worker_start *>(start);
  run_worker(*given.work, given.worker);
}

// After a stop: the archives that never started, and those done after one that did not.
void print_remaining_lines(batch &work, report_state &report, int stop_signal) {
  for (size_t i = report.printed; i < work.entries.size(); ++i) {
    if (work.done[i] != 0) {
      print_line(report, work.entries[i], work.results[i]);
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

  const int stop_events = take_stop_signals();
  report_state report;
  report.started_ms = monotonic_ms();
  report.bar = !options.quiet && error_stream_is_terminal();

  batch work;
  work.entries = list_archive_entries(options.archives, options.output_folder);
  remove_leftover_folders(work.entries);
  work.results.resize(work.entries.size());
  work.done.assign(work.entries.size(), 0);
  work.wake_main = make_wake_pipe();
  child_environment environment;
  make_child_environment(environment);
  work.settings = {options.no_clobber, options.strict, environment.pointers.data()};
  job_fit fit = fit_jobs(static_cast<size_t>(options.jobs > 0 ? options.jobs : processors_online()),
                         work.entries.size(), descriptors_allowed(), address_space_left());
  work.running.child_of_worker.assign(fit.workers, 0);
  work.workers_left = fit.workers;
  use_thread_stacks_of(worker_stack_bytes);
  // Each thread's record stays where it is while the thread runs.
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
  work.running.dialogues.release(static_cast<std::ptrdiff_t>(fit.jobs) - 1);
  if (threads.empty()) fail_unstarted(work, thread_error);

  const int stop_signal = follow_workers(work, report, stop_events);
  for (worker_thread &thread : threads)
    join_worker_thread(thread);
  print_ready_lines(work, report);
  print_remaining_lines(work, report, stop_signal);
  if (report.bar_shown) write_whole(STDERR_FILENO, bar_clear_text);
  write_whole(STDOUT_FILENO,
              summary_line(report.counts, monotonic_ms() - report.started_ms,
                           stop_signal != 0 ? stop_signal_name(stop_signal) : std::string()));
  if (stop_signal != 0) return usage_exit;
  return report.counts.failed > 0 ? 1 : 0;
}
