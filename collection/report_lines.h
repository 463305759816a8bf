#pragma once
// The report of the command-line form: one UTF-8 line per archive, then a summary.
//
//   ok       games/Goldorak (1985).sap -> games/Goldorak (1985).fd
//   damaged  games/x.sap -> games/x.fd: bad CRC in 1 sector (track 2 sector 6)
//   failed   games/cut.sap: Erreur ligne 13420: the archive is cut (...); no image written
//   skipped  games/y.sap: games/y.fd exists
//   summary  4 archives: 2 converted (1 damaged), 1 failed, 1 skipped in 0.52 s

#include <cstdint>
#include <string>
#include <string_view>

#include "collection/dialogue_outcome.h"

struct report_counts {
  long long converted = 0; // damaged ones included
  long long damaged = 0;
  long long failed = 0;
  long long skipped = 0;
};

/// The length of the UTF-8 character that starts `text`, 0 when none starts there.
size_t utf8_length(std::string_view text);
/// A host name as the report shows it: valid UTF-8 as it is, a backslash doubled, a control
/// character or a byte of no UTF-8 character as \xNN, so every line is one line of UTF-8.
std::string shown_name(std::string_view raw);
/// One archive's line, ended by LF; `image` is left out of failed and skipped lines.
std::string report_line(archive_status status, std::string_view archive, std::string_view image,
                        std::string_view detail);
/// The summary line, ended by LF; `stop_signal` is the name of the signal that stopped the
/// batch, or "".
std::string summary_line(const report_counts &counts, int64_t elapsed_ms,
                         std::string_view stop_signal);
