// The jobs fitted to the limits.

#include "collection/job_fit.h"

#include <algorithm>

namespace {

// Cuts the asked jobs to what the open-file and memory limits hold, derives the number of worker
// threads from that, and words the lines that tell of a cut. Nothing is printed here: the text
// goes back to the caller.
std::string jobs_text(size_t count) {
  return std::to_string(count) + (count == 1 ? " job" : " jobs");
}

} // namespace

job_fit fit_jobs(size_t asked, size_t archives, long descriptors, long long memory_left) {
  const size_t wanted = std::max<size_t>(1, std::min(asked, std::max<size_t>(archives, 1)));
  const size_t by_descriptors = static_cast<size_t>(
      std::max(1L, (descriptors - descriptors_of_batch) / descriptors_per_worker));
  // With no memory limit this bound is twice the wanted jobs, so it never cuts them but still caps
  // the extra workers: 4 wanted jobs with ample descriptors get at most 8 workers, not 16.
  const size_t by_memory =
      memory_left < 0
          ? wanted * 2
          : static_cast<size_t>(std::max(1LL, (memory_left - memory_of_batch) / memory_per_worker));
  const size_t most = std::min(by_descriptors, by_memory);
  job_fit fit;
  fit.jobs = std::min(wanted, most);
  fit.workers = std::max(fit.jobs, std::min({4 * fit.jobs, std::max<size_t>(archives, 1), most}));
  if (fit.jobs < wanted) {
    const std::string limit =
        by_descriptors <= by_memory
            ? "the limit on open files (ulimit -n " + std::to_string(descriptors) + ")"
            : std::string("the memory limit (ulimit -v)");
    fit.told = "koveltra: " + jobs_text(fit.jobs) + " at once, not " + std::to_string(wanted) +
               ": " + limit + " allows no more\n";
  }
  return fit;
}

std::string fewer_threads_told(size_t started, size_t asked) {
  return "koveltra: " + jobs_text(started) + " at once, not " + std::to_string(asked) +
         ": no more threads could be started\n";
}
