#pragma once
// How many conversions run at once: the jobs asked, but no more than the limits on open files
// and memory hold, and the words that say so once (pure).

#include <cstddef>
#include <string>

/// A worker holds at most this many descriptors at once: the output and working folders, the
/// child's input and two capture files, and their three copies while it starts (a joined
/// pair's faces and an image copied out of the memory folder take two files more, once the
/// child is gone; a check's scratch folder stands for the working one).
inline constexpr long descriptors_per_worker = 8;
/// Those of the collection run itself: the standard ones, the signals', the wake-up pipe, the
/// memory folder and its parent, a folder being listed or made, with a margin.
inline constexpr long descriptors_of_batch = 16;
/// The stack of a worker thread, and what a worker takes of the address space with it.
inline constexpr long worker_stack_bytes = 512 * 1024;
inline constexpr long long memory_per_worker = 2 * 1024 * 1024;
inline constexpr long long memory_of_batch = 16 * 1024 * 1024;

struct job_fit {
  size_t jobs = 1;    // dialogues at once
  size_t workers = 1; // threads, up to four times the jobs (the others wait for their group)
  std::string told;   // "" or the line for standard error
};

/// The fit for `asked` jobs on `archives` archives, with `descriptors` allowed and
/// `memory_left` bytes of address space (-1: no limit).
job_fit fit_jobs(size_t asked, size_t archives, long descriptors, long long memory_left);
/// The line when only `started` of the workers could be had: the jobs cut to fit them.
std::string fewer_threads_told(size_t started, size_t asked);
