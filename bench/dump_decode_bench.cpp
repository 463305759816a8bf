// Reading and decoding a whole 1,280-sector dump (80 tracks of 16 sectors, as the dump tool
// writes it) into an image, in one process; the two conversions the loop makes most; and the
// scan for the end of a line's run, a byte at a time and sixteen at a time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "conversion/floppy_image_writer.h"
#include "conversion/sector_dump_reader.h"
#include "platform/dos/test_switch.h"
#include "services/base/string_store.h"
#include "services/console/console_output.h"
#include "services/files/channels.h"
#include "services/files/line_stop_scan.h"
#include "services/numbers/number_text.h"

namespace {

constexpr int tracks = 80;
constexpr int sectors_per_track = 16;

std::string whole_dump() {
  static const char hex[] = "0123456789ABCDEF";
  std::string dump;
  char head[96];
  for (int track = 0; track < tracks; ++track) {
    for (int sector = 1; sector <= sectors_per_track; ++sector) {
      std::snprintf(head, sizeof head,
                    "track id: %02d\r\nsector id: %02d\r\nformat: 0\r\nprotection: 0\r\ndata:\r\n",
                    track, sector);
      dump += head;
      for (int line = 0; line < 16; ++line) {
        std::string characters;
        for (int k = 0; k < 16; ++k) {
          const auto byte = static_cast<unsigned>((track * 31 + sector * 7 + line * 16 + k) % 256);
          dump += hex[byte >> 4];
          dump += hex[byte & 0x0F];
          dump += ' ';
          characters += byte >= 0x20 && byte <= 0x7D ? static_cast<char>(byte) : '.';
        }
        dump += characters + "\r\n";
      }
    }
  }
  return dump;
}

// A temporary folder as drive C: holding the dump. Standard output is the null device, so that
// the progress lines cost their one write per byte; or closed, so that only reading and
// decoding the dump and writing the image are measured.
struct bench_drive {
  std::filesystem::path folder;
  size_t dump_bytes = 0;

  explicit bench_drive(bool progress_shown) {
    char pattern[] = "/tmp/dump_decode_bench.XXXXXX";
    folder = mkdtemp(pattern);
    reset_dos_world(folder.string());
    const std::string dump = whole_dump();
    std::ofstream(folder / "game.tmp", std::ios::binary) << dump;
    dump_bytes = dump.size();
    set_standard_descriptor(1, progress_shown ? open("/dev/null", O_WRONLY) : -1);
    set_up_string_store();
    start_console_output();
  }
  ~bench_drive() { std::filesystem::remove_all(folder); }
};

void convert_dump(benchmark::State &state, bool progress_shown) {
  bench_drive drive(progress_shown);
  for (auto _ : state) {
    open_channel("GAME.TMP", dump_channel, channel_mode::reading);
    open_channel("GAME.FD", image_channel, channel_mode::writing);
    init_sector_buffer();
    int16_t line_count = 0;
    read_sector_blocks(line_count);
    close_all_channels();
    benchmark::DoNotOptimize(line_count);
  }
  if (std::filesystem::file_size(drive.folder / "game.fd") != 256u * tracks * sectors_per_track)
    state.SkipWithError("the image does not hold every sector");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(drive.dump_bytes));
}
void convert_whole_dump(benchmark::State &state) { convert_dump(state, true); }
BENCHMARK(convert_whole_dump)->Unit(benchmark::kMillisecond);

void read_and_decode_dump(benchmark::State &state) { convert_dump(state, false); }
BENCHMARK(read_and_decode_dump)->Unit(benchmark::kMillisecond);

void convert_pair(benchmark::State &state) {
  const char *pairs[] = {"&HA5", "&H0d", "&H7F", "&H00"};
  size_t n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(text_to_int16(pairs[n++ & 3]));
}
BENCHMARK(convert_pair);

void convert_short_decimal(benchmark::State &state) {
  const char *ids[] = {" 00", " 07", " 16", " 79"};
  size_t n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(text_to_int16(ids[n++ & 3]));
}
BENCHMARK(convert_short_decimal);

// The dump's bytes as the line reader scans them: from each line's second byte to its end, a
// buffer's worth at a time, the whole dump in one pass.
template <size_t (*scan)(std::string_view, bool)> void scan_line_runs(benchmark::State &state) {
  const std::string dump = whole_dump();
  for (auto _ : state) {
    size_t at = 0;
    while (at < dump.size()) {
      const std::string_view held = std::string_view(dump).substr(at, 512);
      at += scan(held.substr(1), true) + 2;
    }
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(dump.size()));
}
BENCHMARK(scan_line_runs<find_line_stop_portable>)->Name("scan_line_runs_portable");
#if defined(__SSE2__)
BENCHMARK(scan_line_runs<find_line_stop_sse2>)->Name("scan_line_runs_sse2");
#endif

} // namespace
