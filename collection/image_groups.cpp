// The images of a collection run flushed in groups, then renamed into place (docs/DESIGN.md, images
// made durable in groups).

#include "collection/image_groups.h"

#include <algorithm>

namespace {

// The folder that holds the file to place.
int folder_of(const image_in_group &image) {
  return image.copied ? image.work->output : image.work->folder;
}

// The images of a group whose data is flushed: the renames of those flushed, then their
// folders, so that a rename is never on the disk before the data it names.
void place_group(std::vector<image_in_group *> &group) {
  std::vector<const work_folder *> moved;
  for (image_in_group *image : group) {
    if (image->flush_error != 0) continue;
    image->move_error =
        image->copied
            ? rename_in_output(*image->work, image->name, image->image_name, image->keep_old)
            : move_image(*image->work, image->name, image->image_name, image->keep_old);
    if (image->move_error == 0) moved.push_back(image->work);
  }
  // The renames are done; their folders' flush only makes them last, so a failure of it leaves
  // each image whole at its name and is not a failure of the image.
  flush_output_folders(moved);
}

bool group_is_full(const image_groups &groups) {
  return groups.stopping || groups.ended || groups.waiting.size() >= groups.enough_images ||
         groups.waiting.size() >= groups.workers_left;
}

void run_placer(void *given) {
  image_groups &groups = *static_cast<image_groups *>(given);
  std::unique_lock<std::mutex> held(groups.lock);
  for (;;) {
    groups.changed.wait(held, [&] { return !groups.waiting.empty() || groups.ended; });
    if (groups.waiting.empty()) return;
    groups.changed.wait_until(held, groups.first_came + longest_group_wait,
                              [&] { return group_is_full(groups); });
    std::vector<image_in_group *> group;
    group.swap(groups.waiting);
    for (image_in_group *image : group)
      image->flushing = true;
    groups.changed.notify_all();
    groups.changed.wait(held, [&] {
      return std::all_of(group.begin(), group.end(),
                         [](const image_in_group *image) { return image->flushed; });
    });
    held.unlock();
    place_group(group);
    held.lock();
    for (image_in_group *image : group)
      image->done = true;
    groups.changed.notify_all();
  }
}

} // namespace

void start_image_groups(image_groups &groups, size_t workers, size_t jobs) {
  groups.workers_left = workers;
  // As many images as dialogues run at once (two at least, so that a flush of the folder
  // serves more than one image), while the other workers keep the dialogues going.
  groups.enough_images = std::max<size_t>(std::min(std::max<size_t>(jobs, 2), workers - 1), 1);
  // Under a limit on threads the collection run goes on: each image is flushed and placed by
  // itself.
  groups.placer_started = start_worker_thread(groups.placer, run_placer, &groups) == 0;
  groups.alone = !groups.placer_started;
}

void place_image_in_group(image_groups &groups, image_in_group &image) {
  start_writeback_in(folder_of(image), image.name);
  if (groups.alone) {
    image.flush_error = flush_file_in(folder_of(image), image.name);
    std::vector<image_in_group *> group{&image};
    place_group(group);
    image.flushed = image.done = true;
    return;
  }
  std::unique_lock<std::mutex> held(groups.lock);
  if (groups.waiting.empty()) groups.first_came = std::chrono::steady_clock::now();
  groups.waiting.push_back(&image);
  groups.changed.notify_all();
  groups.changed.wait(held, [&] { return image.flushing; });
  held.unlock();
  image.flush_error = flush_file_in(folder_of(image), image.name);
  held.lock();
  image.flushed = true;
  groups.changed.notify_all();
  groups.changed.wait(held, [&] { return image.done; });
}

void leave_image_groups(image_groups &groups) {
  const std::lock_guard<std::mutex> held(groups.lock);
  --groups.workers_left;
  groups.changed.notify_all();
}

void stop_image_groups(image_groups &groups) {
  const std::lock_guard<std::mutex> held(groups.lock);
  groups.stopping = true;
  groups.changed.notify_all();
}

void end_image_groups(image_groups &groups) {
  {
    const std::lock_guard<std::mutex> held(groups.lock);
    groups.ended = true;
    groups.changed.notify_all();
  }
  if (groups.placer_started) join_worker_thread(groups.placer);
  groups.placer_started = false;
}
