#pragma once
// What a converter run shows, as tests expect it, and small host file helpers for its folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// The fatal error report for a message at a place of the main flow: CR LF, the message, the
/// location part, CR LF.
std::string fatal_report_text(const std::string &message, uint16_t offset);
/// A progress line in redirected output: "track 0  sector 1 " and CR LF.
std::string progress_line_text(int track, int sector);
/// The progress lines of a disk's first `count` sectors, in order.
std::string progress_lines_text(size_t count);
/// The banner and the notice, each line ending in CR LF.
std::string banner_text();
/// The redirected dialogue up to the name typed at the prompt and the line end after it.
std::string dialogue_to_name(const std::string &typed);
/// The closing line of a good run and the key prompt.
inline const std::string good_end_text = "Fin de traitement OK\r\nAppuyez sur une touche...\r\n";
/// A format-1 archive of a disk's first sectors, the image they make and the tool's dump of them.
struct test_archive {
  std::string bytes;
  std::string image;
  std::string dump;
};
/// The first `count` sectors of a whole format-1 disk, each byte given by `fill`.
test_archive first_sectors_archive(size_t count,
                                   uint8_t (*fill)(int track, int sector, size_t index));
/// A stand-in for the SAP tool in `folder`: a script that writes `dump` on standard output, as
/// the tool would, and ends with `exit_code`. The archive it is given is not read.
void install_dump_tool(const std::filesystem::path &folder, const std::string &dump,
                       int exit_code = 0);
/// The whole of a host file ("" when it cannot be read).
std::string read_host_file(const std::filesystem::path &path);
/// Make or replace a host file with these bytes.
void write_host_file(const std::filesystem::path &path, const std::string &bytes);
/// A folder of the running test's own under the temporary folder, made empty:
/// koveltra-KIND-PID-TESTNAME.
std::filesystem::path fresh_test_folder(const std::string &kind);
