#include "platform/bios/console_sharing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/ground/folder_listing.h"

namespace {

constexpr char record_name[] = "koveltra-console";
constexpr uint32_t record_magic = 0x4B564331; // "KVC1"

// The processes of one conversion run one after another (each waits for its child), so the
// record needs no locking.
struct shared_record {
  uint32_t magic;
  uint32_t attached; // programs of this world that found the record
  int32_t known;     // 1: the cursor below is where the terminal has it
  int32_t row;       // terminal rows and columns, from 0
  int32_t column;
  int32_t wrap_pending;
};

struct sharing_state {
  shared_record *record = nullptr;
  int descriptor = -1; // kept open, so that the programs this one starts find the record too
};

sharing_state sharing;

shared_record *map_record(int descriptor) {
  void *mapped =
      mmap(nullptr, sizeof(shared_record), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<shared_record *>(mapped);
}

// The parent's descriptor that is the record: /proc/PID/fd/N reads "/memfd:koveltra-console".
int open_parent_record() {
  const std::string folder = "/proc/" + std::to_string(getppid()) + "/fd";
  const std::string wanted = std::string("/memfd:") + record_name;
  int found = -1;
  list_folder_names(AT_FDCWD, folder.c_str(), [&](std::string_view name) {
    const std::string path = folder + "/" + std::string(name);
    char target[128];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return true;
    target[length] = '\0';
    if (std::strncmp(target, wanted.c_str(), wanted.size()) != 0) return true;
    found = open(path.c_str(), O_RDWR | O_CLOEXEC);
    return found < 0;
  });
  return found;
}

} // namespace

void console_share_create() {
  // Joined a parent's record: its cursor is unknown until this program hands the terminal back.
  if (sharing.record != nullptr) {
    console_share_writing();
    return;
  }
  const int descriptor = memfd_create(record_name, MFD_CLOEXEC);
  if (descriptor < 0) return;
  if (ftruncate(descriptor, sizeof(shared_record)) != 0) {
    close(descriptor);
    return;
  }
  sharing.record = map_record(descriptor);
  if (sharing.record == nullptr) {
    close(descriptor);
    return;
  }
  sharing.descriptor = descriptor;
  *sharing.record = shared_record{record_magic, 0, 0, 0, 0, 0};
}

void console_share_hand_over(screen_position cursor) {
  if (sharing.record == nullptr) return;
  sharing.record->known = 1;
  sharing.record->row = cursor.row;
  sharing.record->column = cursor.column;
  sharing.record->wrap_pending = 0;
}

std::optional<screen_position> console_share_take_back() {
  if (sharing.record == nullptr || !sharing.record->known) return std::nullopt;
  return screen_position{sharing.record->row, sharing.record->column};
}

void console_share_attach() {
  if (sharing.record != nullptr) return;
  // A program with no terminal on its standard descriptors writes nothing to a terminal, so the
  // cursor means nothing to it; and looking for the record reads every descriptor the parent
  // holds, hundreds in a batch of the collection form.
  if (isatty(STDIN_FILENO) != 1 && isatty(STDOUT_FILENO) != 1 && isatty(STDERR_FILENO) != 1) return;
  const int descriptor = open_parent_record();
  if (descriptor < 0) return;
  shared_record *record = map_record(descriptor);
  if (record == nullptr || record->magic != record_magic) {
    if (record != nullptr) munmap(record, sizeof(shared_record));
    close(descriptor);
    return;
  }
  sharing.record = record;
  sharing.descriptor = descriptor;
  ++record->attached;
}

uint32_t console_share_attached_count() {
  return sharing.record != nullptr ? sharing.record->attached : 0;
}

void console_share_after_child(uint32_t attached_before) {
  if (sharing.record != nullptr && sharing.record->attached == attached_before)
    sharing.record->known = 0;
}

std::optional<direct_cursor> console_share_cursor() {
  if (sharing.record == nullptr || !sharing.record->known) return std::nullopt;
  return direct_cursor{sharing.record->row, sharing.record->column,
                       sharing.record->wrap_pending != 0};
}

void console_share_writing() {
  if (sharing.record != nullptr) sharing.record->known = 0;
}

void console_share_wrote(direct_cursor cursor) {
  if (sharing.record == nullptr) return;
  sharing.record->row = cursor.row;
  sharing.record->column = cursor.column;
  sharing.record->wrap_pending = cursor.wrap_pending;
  sharing.record->known = 1;
}
