#pragma once
// The private working folder of one conversion: made inside the output folder (so that the
// image moves out by a rename on the same file system), the archive put in under a short DOS
// name, the image flushed and moved into place, and the folder removed with all in it.

#include <span>
#include <string>

struct work_folder {
  int output = -1;  // the output folder, open
  int folder = -1;  // the working folder inside it, open
  std::string name; // its name in the output folder
};

/// Open the output folder and make a fresh working folder in it; 0 or the errno.
int make_work_folder(const std::string &output_path, work_folder &made);
/// The archive at `archive_path` as `short_name` in the working folder: a hard link where the
/// file system allows one, else a copy. Either way the file is checked to be the archive that
/// was looked at (device and inode). 0 or the errno.
int put_archive(const work_folder &work, const std::string &archive_path, dev_t device, ino_t inode,
                const std::string &short_name);
/// The size of a file in the working folder, -1 when there is none.
long long work_file_size(const work_folder &work, const std::string &name);
/// Start the disk's write-back of a file of the working folder without waiting for it, so that
/// a later flush finds its data on the way. Advice only: nothing is told when it cannot.
void start_image_writeback(const work_folder &work, const std::string &name);
/// Flush a file of the working folder to the disk, data and size; 0 or the errno.
int flush_image(const work_folder &work, const std::string &name);
/// Flush the output folders of these working folders (each folder once), so that the renames
/// into them last; 0 or the first errno.
int flush_output_folders(std::span<const work_folder *const> works);
/// Rename `name` of the working folder to `image_name` in the output folder: over an old one,
/// or, with `keep_old`, only where there is none (EEXIST). 0 or the errno.
int move_image(const work_folder &work, const std::string &name, const std::string &image_name,
               bool keep_old);
/// Remove the working folder and everything in it, and close both folders.
void remove_work_folder(work_folder &work);
