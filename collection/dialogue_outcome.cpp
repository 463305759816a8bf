// Reading a dialogue child's outcome.

#include "collection/dialogue_outcome.h"

#include <charconv>
#include <vector>

namespace {

constexpr std::string_view good_closing_line = "Fin de traitement OK";
constexpr std::string_view error_closing_line = "Erreur ligne ";
constexpr std::string_view report_location = " in module ";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (line.ends_with('\r'))
      line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The number after `label` in `line`, as it stands there.
std::optional<long long> number_after(std::string_view line, std::string_view label) {
  const size_t at = line.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  const char *start = line.data() + at + label.size();
  long long value = 0;
  const auto [end, error] = std::from_chars(start, line.data() + line.size(), value);
  if (error != std::errc() || end == start) return std::nullopt;
  return value;
}

// "Error: the file DISK.sap is not whole disk sides: 639 sector records and 100 bytes found,
// 1280 records expected."
std::string cut_archive_detail(std::string_view line) {
  const auto found = number_after(line, "disk sides: ");
  const auto expected = number_after(line, "found, ");
  if (!found || !expected) return "the archive is cut short";
  return "the archive is cut (" + with_thousands(*found) + " of " + with_thousands(*expected) +
         " sector records)";
}

bool is_tool_warning(std::string_view line) {
  return line.starts_with("Warning: ") &&
         (line.ends_with(": bad CRC.") || line.find(" holds track ") != std::string_view::npos ||
          line.ends_with("after the last side ignored."));
}

// The tool's and the interpreter's messages in plain words, its warnings left out.
std::string tool_detail(std::string_view errors, bool disk_full) {
  std::string detail;
  for (std::string_view line : lines_of(errors)) {
    std::string said;
    if (is_tool_warning(line)) continue;
    if (line.find("is not a valid SAP archive") != std::string_view::npos) {
      said = "not a SAP archive";
    } else if (line.find("is not whole disk sides") != std::string_view::npos) {
      said = cut_archive_detail(line);
    } else if (line.ends_with("cannot write the dump: the disk is full.")) {
      said = std::string(disk_full_reason);
    } else if (line.ends_with("cannot write the dump: it reached the file size limit.")) {
      said = std::string(dump_size_limit_reason);
    } else if (line.find("cannot write the dump") != std::string_view::npos) {
      said = disk_full ? std::string(disk_full_reason) : "the SAP tool could not write its dump";
    } else if (line == "Bad command or file name") {
      said = "the SAP tool sapfs.exe was not found";
    } else if (line == "File creation error") {
      said = disk_full ? std::string(disk_full_reason) : "the dump file could not be made";
    } else {
      said = std::string(line);
    }
    if (detail.find(said) != std::string::npos) continue;
    if (!detail.empty()) detail += "; ";
    detail += said;
  }
  return detail;
}

// A fatal report's message, without the module and the address.
std::string fatal_detail(std::string_view line, bool disk_full) {
  const std::string_view message = line.substr(0, line.find(report_location));
  if (message == "Disk full") return std::string(disk_full_reason);
  if (disk_full) return std::string(disk_full_reason);
  if (message == "Input past end of file") return "the dump ends inside a sector";
  if (message == "Permission denied" || message == "Path/File access error")
    return "the working folder refused a file (" + std::string(message) + ")";
  return "the conversion stopped: " + std::string(message);
}

} // namespace

std::string with_thousands(long long number) {
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string text = number < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

archive_outcome plain_outcome(archive_status status, std::string reason) {
  archive_outcome outcome;
  outcome.status = status;
  outcome.reason = std::move(reason);
  return outcome;
}

void read_tool_warnings(std::string_view errors, archive_outcome &outcome) {
  for (std::string_view line : lines_of(errors)) {
    if (!line.starts_with("Warning: ")) continue;
    if (line.starts_with("Warning: track ") && line.ends_with(": bad CRC.")) {
      const auto track = number_after(line, "track ");
      const auto sector = number_after(line, " sector ");
      if (track && sector)
        outcome.bad_crcs.push_back({static_cast<int>(*track), static_cast<int>(*sector)});
    } else if (const size_t holds = line.find(" holds track "); holds != std::string_view::npos) {
      // "Warning: track 0 sector 2 holds track 0 sector 9."
      const std::string_view place = line.substr(0, holds), held = line.substr(holds);
      const auto track = number_after(place, "track "), sector = number_after(place, " sector ");
      const auto held_track = number_after(held, "track ");
      const auto held_sector = number_after(held, " sector ");
      if (track && sector && held_track && held_sector)
        outcome.misplaced.push_back(
            {{static_cast<int>(*track), static_cast<int>(*sector)},
             {static_cast<int>(*held_track), static_cast<int>(*held_sector)}});
    } else if (line.ends_with(" after the last side ignored.")) {
      if (const auto bytes = number_after(line, "Warning: ")) outcome.padding_bytes = *bytes;
    }
  }
}

archive_outcome judge_dialogue(const dialogue_facts &facts) {
  const std::vector<std::string_view> lines = lines_of(facts.outcome_lines);
  const std::string_view ending = lines.empty() ? std::string_view() : lines.back();
  archive_outcome outcome;
  outcome.closing_line = std::string(ending);
  read_tool_warnings(facts.errors, outcome);
  if (facts.exit_code == 0 && ending == good_closing_line) {
    outcome.status = outcome.bad_crcs.empty() ? archive_status::ok : archive_status::damaged;
    return outcome;
  }

  outcome.status = archive_status::failed;
  std::string said = tool_detail(facts.errors, facts.disk_full);
  std::string detail;
  if (ending.starts_with(error_closing_line)) {
    if (said.empty() && facts.format == 2)
      said = "the dump of a format-2 archive (128-byte sectors) did not read as sector blocks";
    if (said.empty()) said = "the SAP tool's dump did not read as sector blocks";
  } else if (ending.find(report_location) != std::string_view::npos) {
    detail = fatal_detail(ending, facts.disk_full);
  } else if (facts.signal != 0) {
    detail = "the conversion was ended by signal " + std::to_string(facts.signal);
  } else if (!ending.empty()) {
    detail = "the conversion stopped: " + std::string(ending);
  } else {
    detail = "the conversion ended without a closing line (exit code " +
             std::to_string(facts.exit_code) + ")";
  }
  // A dump that the tool could not write for want of room or under the size limit is cut
  // short: that cause alone is the reason, whatever the dialogue then met.
  if (said.find(disk_full_reason) != std::string::npos)
    outcome.reason = disk_full_reason;
  else if (said.find(dump_size_limit_reason) != std::string::npos)
    outcome.reason = dump_size_limit_reason;
  else if (detail.empty() || said.empty() || detail.find(said) != std::string::npos)
    outcome.reason = detail.empty() ? said : detail;
  else
    outcome.reason = detail + ": " + said;
  return outcome;
}
