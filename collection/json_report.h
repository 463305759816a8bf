#pragma once
// The report as JSON lines (--json, pure): one object a line per archive, in the order of the
// text report, then one for the summary. Every object has "version" (the form's version, 1) and
// "type" ("archive" or "summary"). A name is given as text ("archive", "image"); a name whose
// bytes are not UTF-8 has its bad bytes as U+FFFD there, and its exact bytes in base64 beside
// it ("archive_base64", "image_base64"). The man page gives every field.

#include <cstdint>
#include <string>
#include <string_view>

#include "collection/conversion_job.h"
#include "collection/report_lines.h"

inline constexpr int json_report_version = 1;

/// What the run does with the archives: converts, converts and keeps nothing, converts nothing.
enum class run_mode { convert, check, dry_run };

/// A JSON string of `raw`: its UTF-8 as it is, each byte of no UTF-8 character as U+FFFD.
std::string json_string(std::string_view raw);
/// Whether `raw` is UTF-8 all through.
bool is_utf8(std::string_view raw);
/// The standard base64 form of `raw`.
std::string base64_of(std::string_view raw);

/// One archive's object, ended by LF.
std::string json_archive_line(const archive_entry &entry, const job_result &result);

struct json_summary {
  report_counts counts;
  long long planned = 0;        // --dry-run: the archives a run would convert
  long long archives_below = 0; // .sap files in subfolders left without -r
  long long sectors = 0;
  int64_t elapsed_ms = 0;
  std::string stop_signal; // "" when no signal stopped the collection run
  int exit_code = 0;
  run_mode mode = run_mode::convert;
};

/// The summary's object, ended by LF.
std::string json_summary_line(const json_summary &summary);
