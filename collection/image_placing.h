#pragma once
// An image made in a working folder, put at its name in the output folder so that the name
// holds the old image or the whole new one, never a part: flushed to the disk first, then
// renamed into place.

#include <string>

#include "platform/host/work_folder.h"

/// Place `made` of the working folder as `image_name`: beside the output it is flushed and
/// renamed; elsewhere (on a memory file system) it is copied to a new file beside its name,
/// flushed, and renamed. With `keep_old` an image already there stays (EEXIST). 0 or the
/// errno; on a failure nothing new is left in the output folder.
int place_image(const work_folder &work, const std::string &made, const std::string &image_name,
                bool keep_old);
