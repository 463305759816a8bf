#pragma once
// The private working folder of one conversion: made in the collection run's folder on a memory
// file system, or else inside the output folder (where the image moves out by a rename on the same
// file system); the archive put in under a short DOS name, the image flushed and moved or
// copied into place, and the folder removed with all in it.

#include <sys/types.h>

#include <span>
#include <string>

struct work_folder {
  int output = -1; // the output folder, open
  int parent =
      -1; // the folder the working folder is in: `output`, or the collection run's memory one
  int folder = -1;            // the working folder, open
  std::string name;           // its name in `parent`
  bool beside_output = false; // in the output folder: the image moves out by a rename
};

/// Open the output folder and make a fresh working folder in `memory_folder` (a descriptor the
/// caller keeps open), or in the output folder when that is -1; 0 or the errno (of an output
/// folder that takes no file too).
int make_work_folder(const std::string &output_path, int memory_folder, work_folder &made);
/// The archive at `archive_path` as `short_name` in the working folder: a hard link where the
/// file system allows one, else a copy of at most `most_bytes` (EFBIG for a file that grew
/// past them). Either way the file is checked to be the archive that was looked at (device and
/// inode). 0 or the errno.
int put_archive(const work_folder &work, const std::string &archive_path, dev_t device, ino_t inode,
                const std::string &short_name, long long most_bytes);
/// The size of a file in an open folder, -1 when there is none.
long long file_size_in(int folder, const std::string &name);
/// The size of a file in the working folder, -1 when there is none.
long long work_file_size(const work_folder &work, const std::string &name);
/// Append the file `second` of the working folder to the file `first`, then remove `second`
/// (the two faces of a disk made one image); 0 or the errno.
int join_work_files(const work_folder &work, const std::string &first, const std::string &second);
/// Start the disk's write-back of a file of an open folder without waiting for it, so that a
/// later flush finds its data on the way. Advice only: nothing is told when it cannot.
void start_writeback_in(int folder, const std::string &name);
/// Flush a file of an open folder to the disk, data and size; 0 or the errno.
int flush_file_in(int folder, const std::string &name);
/// Flush the output folders of these working folders (each folder once), so that the renames
/// into them last; 0 or the first errno.
int flush_output_folders(std::span<const work_folder *const> works);
/// Rename `name` of the working folder to `image_name` in the output folder: over an old one,
/// or, with `keep_old`, only where there is none (EEXIST). 0 or the errno.
int move_image(const work_folder &work, const std::string &name, const std::string &image_name,
               bool keep_old);
/// Copy `name` of the working folder into a new file of the output folder, not yet flushed to
/// the disk; its short name (whatever the image's length) in `copy_name`. 0 or the errno, and
/// then no copy is left.
int copy_image_out(const work_folder &work, const std::string &name, std::string &copy_name);
/// Rename `from` to `to` in the output folder: over an old one, or, with `keep_old`, only
/// where there is none (EEXIST). 0 or the errno.
int rename_in_output(const work_folder &work, const std::string &from, const std::string &to,
                     bool keep_old);
/// Remove a file of the output folder.
void remove_in_output(const work_folder &work, const std::string &name);
/// Remove the working folder and everything in it, and close the folders it opened.
void remove_work_folder(work_folder &work);
