#pragma once
// What one run of the dialogue came to, from its exit code, its ending line and the messages of
// the SAP tool and the interpreter on its standard error, told in plain words.

#include <optional>
#include <string>
#include <string_view>

enum class archive_status { ok, damaged, failed, skipped };

struct dialogue_facts {
  int exit_code = -1;                  // -1 when the dialogue did not exit
  int signal = 0;                      // the signal that ended it
  std::string outcome_lines;           // what it wrote to its outcome channel, LF after each line
  std::string errors;                  // its standard error
  std::optional<unsigned char> format; // the archive's first byte
  bool disk_full = false; // the output folder's file system had no room left after the run
};

struct judged_outcome {
  archive_status status = archive_status::failed;
  std::string detail; // plain words, no DOS address; "" for a clean conversion
};

/// Ok after "Fin de traitement OK" and exit code 0, damaged when the tool also warned of a bad
/// CRC, failed otherwise ("; no image written" ends the detail of a failure).
judged_outcome judge_dialogue(const dialogue_facts &facts);
/// The detail of a bad CRC warning list: "bad CRC in 1 sector (track 2 sector 6)"; "" for none.
std::string bad_crc_detail(std::string_view errors);
/// "1,280" for 1280.
std::string with_thousands(long long number);
