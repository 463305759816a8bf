// Any bytes as the dump file, through the block loop and the end test: the run must end the
// way a plain reading of the same bytes says (return or failure code, line count, end test),
// the image file must hold exactly the complete blocks' sectors and the console one progress
// line per block.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "conversion/floppy_image_writer.h"
#include "conversion/sector_dump_reader.h"
#include "fuzz/dump_reading_model.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/test_switch.h"
#include "services/base/program_stop.h"
#include "services/console/console_output.h"
#include "services/console/number_item.h"
#include "services/files/channels.h"
#include "tests/support/program_state.h"

namespace {

// Long lines are the string store's business, not this target's: keep every line well below
// the store's limits.
constexpr size_t longest_input = 16 * 1024;

int console_descriptor = -1;

std::string console_contents() {
  std::string bytes;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t got; (got = pread(console_descriptor, buffer, sizeof buffer, at)) > 0; at += got)
    bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

std::string progress_line(int16_t track, int16_t sector) {
  return "track" + number_item(track) + " sector" + number_item(sector) + "\r\n";
}

struct run_end {
  int failure = -1;
  int16_t line_count = 0;
  int16_t at_end = 0;
};

run_end run_block_loop() {
  run_end end;
  try {
    open_channel("GAME.TMP", dump_channel, channel_mode::reading);
    open_channel("GAME.FD", image_channel, channel_mode::writing);
    init_sector_buffer();
    read_sector_blocks(end.line_count);
    end.at_end = dump_at_end();
  } catch (const program_stop &stop) {
    fuzz_check(stop.why == program_stop::kind::failure, "the loop stopped other than by a failure");
    end.failure = stop.code;
  }
  try {
    close_all_channels();
  } catch (const program_stop &) {
    fuzz_check(false, "closing the channels failed");
  }
  return end;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_drive_c(argc, argv);
  console_descriptor =
      open(fuzz_host_path("console.out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  fuzz_check(console_descriptor >= 0, "no console file");
  set_standard_descriptor(stdout_handle, console_descriptor);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > longest_input) return -1;
  const std::string dump(reinterpret_cast<const char *>(data), size);
  fuzz_write_file("game.tmp", dump);
  fuzz_check(ftruncate(console_descriptor, 0) == 0, "cannot empty the console file");
  lseek(console_descriptor, 0, SEEK_SET);
  reset_program_state();
  start_console_output();

  const run_end end = run_block_loop();
  const dump_reading expected = read_dump_model(dump);

  fuzz_check(end.failure == expected.failure, "the run ended otherwise than the dump says");
  fuzz_check(end.line_count == expected.line_count, "wrong line count");
  if (end.failure < 0) fuzz_check(end.at_end == expected.at_end, "wrong end test");
  fuzz_check(appended_sector_count() == static_cast<long>(expected.sectors.size()),
             "wrong number of sectors appended");

  std::string image, console;
  for (size_t n = 0; n < expected.sectors.size(); ++n) {
    image.append(expected.sectors[n].begin(), expected.sectors[n].end());
    console += progress_line(expected.ids[n][0], expected.ids[n][1]);
  }
  const std::string written = fuzz_read_file("game.fd");
  fuzz_check(written.size() == 256u * static_cast<size_t>(appended_sector_count()),
             "the image is not 256 bytes per appended sector");
  fuzz_check(written == image, "the image does not hold the complete blocks' sectors");
  fuzz_check(console_contents() == console, "the progress lines are wrong");
  return 0;
}
