// The image put in place: written beside its name, flushed with its group, then renamed.

#include "collection/image_placing.h"

int place_image(image_groups &groups, const work_folder &work, const std::string &made,
                const std::string &image_name, bool keep_old) {
  image_in_group image{&work, made, !work.beside_output, image_name, keep_old};
  // A copy that meets a full disk fails here, before it joins a group.
  if (image.copied)
    if (const int error = copy_image_out(work, made, image.name); error != 0) return error;
  place_image_in_group(groups, image);
  const int error = image.flush_error != 0 ? image.flush_error : image.move_error;
  if (error != 0 && image.copied) remove_in_output(work, image.name);
  return error;
}
