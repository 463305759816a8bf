#pragma once
// The report of the collection form: one UTF-8 line per archive, then a summary.
//
//   ok       games/Goldorak (1985).sap -> games/Goldorak (1985).fd
//   damaged  games/x.sap -> games/x.fd: bad CRC in 1 sector (track 2 sector 6)
//   ok       games/pad.sap -> games/pad.fd: 1 byte after the last side ignored
//   failed   games/cut.sap: the archive is cut (640 of 1,280 sector records); no image written
//   skipped  games/y.sap: games/y.fd exists
//   summary  4 archives: 2 converted (1 damaged), 1 failed, 1 skipped in 0.52 s
//
// and for a dry run:
//
//   convert  games/x.sap -> games/x.fd: format 2, 40 tracks of 16 sectors of 128 bytes
//   summary  2 archives: 1 to convert, 1 failed, 0 skipped; dry run, nothing converted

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
/// The status as the report writes it: "ok", "damaged", "failed", "skipped".
const char *status_word(archive_status status);
/// A host name as the report shows it: valid UTF-8 as it is, a backslash doubled, a control
/// character or a byte of no UTF-8 character as \xNN, so every line is one line of UTF-8.
std::string shown_name(std::string_view raw);
/// An outcome in plain words: its reason, the padding ignored, the ids out of place and the bad
/// CRCs (the first few of each), and "no image written" after a failure; with `verbose`, the
/// dialogue's closing line after them.
std::string outcome_detail(const archive_outcome &outcome, bool verbose);
/// One archive's line, ended by LF; `image` is left out of failed and skipped lines.
std::string report_line(const archive_outcome &outcome, std::string_view archive,
                        std::string_view image, bool verbose);
/// The one line for the archives a stop left unstarted, ended by LF:
/// "skipped  186 archives not started: stopped by SIGINT".
std::string not_started_line(long long count, std::string_view reason);
/// A dry run's line of an archive that a run would convert, ended by LF:
/// "convert  a.sap -> a.fd: format 1, 80 tracks of 16 sectors of 256 bytes".
std::string planned_line(std::string_view archive, std::string_view image,
                         std::string_view geometry);
/// The summary line, ended by LF; `stop_signal` is the name of the signal that stopped the
/// collection run, or ""; `archives_below` the archives left in subfolders without -r; `check` for
/// a run that kept no image.
std::string summary_line(const report_counts &counts, int64_t elapsed_ms,
                         std::string_view stop_signal, long long archives_below = 0,
                         bool check = false);
/// A dry run's summary line, ended by LF: the archives it would convert, and those that would
/// fail or be skipped.
std::string dry_run_summary_line(const report_counts &counts, long long planned,
                                 long long archives_below = 0);
