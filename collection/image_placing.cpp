// The image put in place: flushed, then renamed.

#include "collection/image_placing.h"

int place_image(const work_folder &work, const std::string &made, const std::string &image_name,
                bool keep_old) {
  if (work.beside_output) {
    if (const int error = flush_image(work, made); error != 0) return error;
    return move_image(work, made, image_name, keep_old);
  }
  std::string copy;
  if (const int error = copy_image_out(work, made, copy); error != 0) return error;
  const int error = rename_in_output(work, copy, image_name, keep_old);
  if (error != 0) remove_in_output(work, copy);
  return error;
}
