// The private working folder of a conversion, on the host.

#include "platform/host/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/ground/interrupt_retry.h"
#include "platform/ground/whole_write.h"
#include "platform/host/work_marks.h"

namespace {

// Gives a conversion its own directory, brings the archive in, and takes the image out.
// make_work_folder fills the descriptors the other calls work through, and remove_work_folder
// releases them, also after a make that failed halfway. An image leaves either by move_image, a
// rename that needs both folders on one file system, or by copy_image_out and then
// rename_in_output. The counter below serves both folder and copy names; being atomic, it gives
// threads of one process different numbers.
std::atomic<unsigned> folder_count{0};

// A hard link shares device and inode with its file, so that pair proves which file the new name
// leads to.
bool is_the_archive(int folder, const std::string &name, dev_t device, ino_t inode) {
  struct stat info = {};
  return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device &&
         info.st_ino == inode && S_ISREG(info.st_mode);
}

// Every byte of `from` to `to`, but EFBIG past `most_bytes` (none when negative); 0 or the
// errno.
int copy_bytes(int from, int to, long long most_bytes = -1) {
  char chunk[65536];
  for (long long copied = 0;;) {
    const ssize_t got = retry_on_interrupt([&] { return read(from, chunk, sizeof chunk); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    // Counted before the write, so the chunk that crosses the limit is not written: with
    // most_bytes 100000 and full reads, 65536 passes, then 131072 returns EFBIG with 65536 bytes
    // in `to`.
    copied += got;
    if (most_bytes >= 0 && copied > most_bytes) return EFBIG; // growing while it is copied
    if (!write_whole(to, std::string_view(chunk, static_cast<size_t>(got)))) return errno;
  }
}

int copy_archive(const work_folder &work, const std::string &archive_path, dev_t device,
                 ino_t inode, const std::string &short_name, long long most_bytes) {
  // O_NONBLOCK keeps the open from waiting should the path now be a FIFO. Identity is checked on
  // the descriptor, so the file compared is the file copied.
  const int from = open(archive_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return errno;
  struct stat info = {};
  if (fstat(from, &info) != 0 || info.st_dev != device || info.st_ino != inode) {
    close(from);
    return ENOENT; // replaced since it was looked at
  }
  if (info.st_size > most_bytes) {
    close(from);
    return EFBIG; // grown since it was looked at
  }
  // O_EXCL refuses a name already in use. Mode 0400 binds later opens only; this descriptor can
  // still write.
  const int to =
      openat(work.folder, short_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0400);
  if (to < 0) {
    const int error = errno;
    close(from);
    return error;
  }
  int error = copy_bytes(from, to, most_bytes);
  close(from);
  // close can report a late write error, kept only when the copy had none of its own. A partial
  // file stays until the folder is removed.
  if (close(to) != 0 && error == 0) error = errno;
  return error;
}

} // namespace

int make_work_folder(const std::string &output_path, int memory_folder, work_folder &made) {
  made.output = open(output_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (made.output < 0) return errno;
  made.beside_output = memory_folder < 0;
  // Away from the output folder, whether it takes the image is asked before the conversion.
  if (!made.beside_output && faccessat(made.output, ".", W_OK, AT_EACCESS) != 0) {
    // Saved first, since the clean-up's own calls may change errno.
    const int error = errno;
    remove_work_folder(made);
    return error;
  }
  // Borrowed either way, an alias of `output` or the caller's descriptor, so remove_work_folder
  // forgets it without closing it.
  made.parent = made.beside_output ? made.output : memory_folder;
  for (;;) {
    // Process 4120 with the counter at 7 tries ".koveltra-4120-7"; if that name exists, the next
    // turn tries ".koveltra-4120-8".
    made.name = ".koveltra-" + std::to_string(getpid()) + "-" + std::to_string(folder_count++);
    if (mkdirat(made.parent, made.name.c_str(), 0700) == 0) break;
    if (errno != EEXIST) {
      const int error = errno;
      // With no name, the clean-up leaves the parent's entries alone: this call made none.
      made.name.clear();
      remove_work_folder(made);
      return error;
    }
  }
  made.folder =
      openat(made.parent, made.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (made.folder < 0) {
    const int error = errno;
    remove_work_folder(made);
    return error;
  }
  // Whose it is, should this collection run be killed before it removes the folder.
  if (const int error = write_work_mark(made.folder); error != 0) {
    remove_work_folder(made);
    return error;
  }
  return 0;
}

int put_archive(const work_folder &work, const std::string &archive_path, dev_t device, ino_t inode,
                const std::string &short_name, long long most_bytes) {
  // linkat goes by path, so what it linked is checked afterwards. AT_SYMLINK_FOLLOW links a
  // symbolic link's target, not the link. The entry shares the archive's inode, so writing through
  // it would change the archive itself; most_bytes limits only the copy.
  if (linkat(AT_FDCWD, archive_path.c_str(), work.folder, short_name.c_str(), AT_SYMLINK_FOLLOW) ==
      0) {
    if (is_the_archive(work.folder, short_name, device, inode)) return 0;
    // Also frees the short name, which copy_archive must create afresh.
    unlinkat(work.folder, short_name.c_str(), 0);
  }
  // Another file system (-o), a link count at its limit, or a file the kernel's link
  // protection keeps: a copy serves the same.
  return copy_archive(work, archive_path, device, inode, short_name, most_bytes);
}

// A symbolic link or a directory gives -1 too; an empty file gives 0.
long long file_size_in(int folder, const std::string &name) {
  struct stat info = {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}

long long work_file_size(const work_folder &work, const std::string &name) {
  struct stat info = {};
  if (fstatat(work.folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}

int join_work_files(const work_folder &work, const std::string &first, const std::string &second) {
  const int from = openat(work.folder, second.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (from < 0) return errno;
  const int to = openat(work.folder, first.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (to < 0) {
    const int error = errno;
    close(from);
    return error;
  }
  int error = 0;
  char chunk[65536];
  for (;;) {
    const ssize_t got = retry_on_interrupt([&] { return read(from, chunk, sizeof chunk); });
    // A failed read sets the error, end of file leaves it 0; both end the loop.
    if (got < 0) error = errno;
    if (got <= 0) break;
    if (!write_whole(to, std::string_view(chunk, static_cast<size_t>(got)))) {
      error = errno;
      break;
    }
  }
  close(from);
  if (close(to) != 0 && error == 0) error = errno;
  // `second` goes only once `first` is written and closed without error. After a failure `first`
  // may already hold part of it.
  if (error == 0 && unlinkat(work.folder, second.c_str(), 0) != 0) error = errno;
  return error;
}

void start_writeback_in(int folder, const std::string &name) {
  const int file = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return;
  // Offset 0 with length 0 means the whole file, to its end.
  sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
  close(file);
}

int flush_file_in(int folder, const std::string &name) {
  const int file = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return errno;
  const int flushed = fdatasync(file) == 0 ? 0 : errno;
  close(file);
  return flushed;
}

int flush_output_folders(std::span<const work_folder *const> works) {
  std::vector<std::pair<dev_t, ino_t>> flushed;
  int first_error = 0;
  for (const work_folder *work : works) {
    struct stat info = {};
    if (fstat(work->output, &info) != 0) continue;
    // Works may hold separate descriptors of one folder, so device and inode are compared. Outputs
    // A, B, A give two fsyncs, and a failure does not stop the rest.
    const std::pair<dev_t, ino_t> folder{info.st_dev, info.st_ino};
    if (std::find(flushed.begin(), flushed.end(), folder) != flushed.end()) continue;
    flushed.push_back(folder);
    if (fsync(work->output) != 0 && first_error == 0) first_error = errno;
  }
  return first_error;
}

int move_image(const work_folder &work, const std::string &name, const std::string &image_name,
               bool keep_old) {
  // RENAME_NOREPLACE makes the test for an old file and the rename one atomic step.
  const int moved = renameat2(work.folder, name.c_str(), work.output, image_name.c_str(),
                              keep_old ? RENAME_NOREPLACE : 0);
  return moved == 0 ? 0 : errno;
}

int copy_image_out(const work_folder &work, const std::string &name, std::string &copy_name) {
  const int from = openat(work.folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (from < 0) return errno;
  int to = -1;
  do {
    // remove_leftover_work_folders recognises this name pattern, so the two must change together.
    copy_name =
        ".koveltra-" + std::to_string(getpid()) + "-" + std::to_string(folder_count++) + ".fd";
    to = openat(work.output, copy_name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (to < 0 && errno == EEXIST);
  if (to < 0) {
    const int error = errno;
    close(from);
    return error;
  }
  int error = copy_bytes(from, to);
  close(from);
  if (close(to) != 0 && error == 0) error = errno;
  if (error != 0) unlinkat(work.output, copy_name.c_str(), 0);
  return error;
}

int rename_in_output(const work_folder &work, const std::string &from, const std::string &to,
                     bool keep_old) {
  const int moved = renameat2(work.output, from.c_str(), work.output, to.c_str(),
                              keep_old ? RENAME_NOREPLACE : 0);
  return moved == 0 ? 0 : errno;
}

void remove_in_output(const work_folder &work, const std::string &name) {
  unlinkat(work.output, name.c_str(), 0);
}

void remove_work_folder(work_folder &work) {
  if (work.folder >= 0) {
    // The listing takes the folder's own descriptor: at the limit on open files there may be
    // none to spare for a copy, and the folder must go all the same.
    if (DIR *listing = fdopendir(work.folder)) {
      // Names are gathered before any is removed, because deleting while readdir walks the folder
      // could make it skip entries.
      std::vector<std::string> names;
      while (const dirent *entry = readdir(listing)) {
        const std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") names.push_back(entry_name);
      }
      for (const std::string &entry_name : names)
        if (unlinkat(dirfd(listing), entry_name.c_str(), 0) != 0 && errno == EISDIR)
          unlinkat(dirfd(listing), entry_name.c_str(), AT_REMOVEDIR);
      // Closes work.folder as well, which the listing took over.
      closedir(listing);
    } else {
      close(work.folder);
    }
    work.folder = -1;
  }
  if (work.parent >= 0 && !work.name.empty())
    unlinkat(work.parent, work.name.c_str(), AT_REMOVEDIR);
  work.parent = -1;
  // Closed last: `parent` may be this same descriptor, and the removal above needs it open.
  if (work.output >= 0) {
    close(work.output);
    work.output = -1;
  }
}
