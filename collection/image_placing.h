#pragma once
// An image made in a working folder, put at its name in the output folder so that the name
// holds the old image or the whole new one, never a part: written beside its name, flushed to
// the disk with its group of images, then renamed into place.

#include <string>

#include "collection/image_groups.h"
#include "platform/host/work_folder.h"

/// Place `made` of the working folder as `image_name` in the next group of `groups`: beside the
/// output the file itself, elsewhere (on a memory file system) a copy made in a new file beside
/// its name; flushed with the group, then renamed. With `keep_old` an image already there stays
/// (EEXIST). 0 or the errno; on a failure nothing new is left in the output folder.
int place_image(image_groups &groups, const work_folder &work, const std::string &made,
                const std::string &image_name, bool keep_old);
