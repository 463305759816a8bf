#pragma once
// The images of a collection run placed in groups: each image's write-back starts as soon as its
// dialogue is done; when a group closes, the data of all its images is flushed at once (each worker
// flushes its own, so that the file system serves them together), then one thread renames them
// into place and flushes their folders. The disk serves a group's flushes at about the cost of
// one, where a flush before each rename paid it once an image. No image is at its final name
// before its data is on the disk.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/work_folder.h"
#include "platform/host/worker_threads.h"

/// How long the first image of a group waits at most for others, so that images still appear
/// as the collection run goes.
inline constexpr std::chrono::milliseconds longest_group_wait{50};

/// One image waiting in a group, and what became of it.
struct image_in_group {
  const work_folder *work = nullptr;
  std::string name;       // its name in the working folder, or of its copy in the output folder
  bool copied = false;    // `name` is a copy in the output folder (from a memory folder)
  std::string image_name; // its name in the output folder
  bool keep_old = false;  // no rename over an existing image
  int flush_error = 0;    // the flush's errno, when it failed (then no rename was tried)
  int move_error = 0;     // the rename's errno
  bool flushing = false;  // its group has closed: flush now
  bool flushed = false;
  bool done = false;
};

struct image_groups {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<image_in_group *> waiting; // the next group, in the order the images came
  std::chrono::steady_clock::time_point first_came;
  size_t workers_left = 0;  // workers that may still bring an image
  size_t enough_images = 1; // a group this big is placed at once
  bool stopping = false;    // place every image as it comes
  bool ended = false;
  bool alone = false; // no placing thread could be had: each worker places its own image
  worker_thread placer;
  bool placer_started = false;
};

/// Start the placing thread for `workers` workers, of which `jobs` run dialogues at once: a group
/// is placed once it holds an image for each job, once no other worker can bring one, or once
/// its first image has waited `longest_group_wait`.
void start_image_groups(image_groups &groups, size_t workers, size_t jobs);
/// Give an image of a finished dialogue to the next group and wait until the group is placed;
/// its write-back is started first. Fills the image's flush and move errors.
void place_image_in_group(image_groups &groups, image_in_group &image);
/// A worker ends: a group no longer waits for an image from it.
void leave_image_groups(image_groups &groups);
/// The collection run is stopping: the waiting group is placed now, and each image that comes later
/// alone.
void stop_image_groups(image_groups &groups);
/// Place what waits and end the placing thread.
void end_image_groups(image_groups &groups);
