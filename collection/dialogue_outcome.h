#pragma once
// What one run of the dialogue came to, from its exit code, its ending line and the messages of
// the SAP tool and the interpreter on its standard error, told in plain words and in fields.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class archive_status { ok, damaged, failed, skipped };

struct dialogue_facts {
  int exit_code = -1;                  // -1 when the dialogue did not exit
  int signal = 0;                      // the signal that ended it
  std::string outcome_lines;           // what it wrote to its outcome channel, LF after each line
  std::string errors;                  // its standard error
  std::optional<unsigned char> format; // the archive's first byte
  bool disk_full = false; // the output folder's file system had no room left after the run
};

/// A sector's place on its side, as the tool names it.
struct sector_place {
  int track = 0;
  int sector = 0;
};

/// A record whose ids are not those of the place it is stored at.
struct misplaced_sector {
  sector_place place; // where it stands in the archive
  sector_place held;  // what its ids say
};

/// What one archive came to, in fields from which any form of report is written.
struct archive_outcome {
  archive_status status = archive_status::failed;
  std::string reason;          // plain words, no DOS address; "" for a clean conversion
  std::string closing_line;    // the dialogue's last line, "" when it said none
  long long padding_bytes = 0; // bytes after the last side that the tool ignored
  std::vector<sector_place> bad_crcs;
  std::vector<misplaced_sector> misplaced;
};

/// The reason of an archive that met a full disk.
inline constexpr std::string_view disk_full_reason = "the disk is full";
/// The reason of an archive whose dump met the file size limit.
inline constexpr std::string_view dump_size_limit_reason =
    "the file size limit (ulimit -f) is too low for its dump";

/// An outcome told by its status and reason alone.
archive_outcome plain_outcome(archive_status status, std::string reason);

/// Ok after the good closing line and exit code 0, damaged when the tool also warned of a bad
/// CRC, failed otherwise.
archive_outcome judge_dialogue(const dialogue_facts &facts);
/// The tool's warnings in `errors` taken into `outcome`'s lists and padding.
void read_tool_warnings(std::string_view errors, archive_outcome &outcome);
/// "1,280" for 1280.
std::string with_thousands(long long number);
