// Reading a dialogue child's outcome.

#include "collection/dialogue_outcome.h"

#include <charconv>
#include <vector>

#include "conversion/dialogue_contract.h"
#include "tools/command_com/interpreter_messages.h"
#include "tools/sapfs/sapfs_messages.h"

namespace {

// Turns the traces of one dialogue run into a status and a reason in plain words. The last
// non-empty outcome line is taken as the ending, and the tool's warnings are gathered as fields
// whether the run succeeded or not. A good end returns early; otherwise the reason is built from
// two halves, what standard error said and what the ending says. An error line is tried as a tool
// message, then as an interpreter message, and is otherwise kept as written. No state is held
// between calls, but the split lines are views into the caller's text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A loop, since a line may end in more than one CR; a line of CRs alone becomes empty and is
    // dropped.
    while (line.ends_with('\r'))
      line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    // Text after the last LF still counts as a line, so an ending cut off before its LF is not
    // lost.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A field of a message read as the number it writes.
std::optional<long long> number_in(std::string_view field) {
  long long value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // A field that does not start with a number, or whose number overflows, gives nothing rather
  // than 0, which would pass for a real track or sector.
  if (error != std::errc() || end == field.data()) return std::nullopt;
  return value;
}

std::optional<sector_place> place_in(std::string_view track, std::string_view sector) {
  const auto track_number = number_in(track), sector_number = number_in(sector);
  if (!track_number || !sector_number) return std::nullopt;
  return sector_place{static_cast<int>(*track_number), static_cast<int>(*sector_number)};
}

// The tool's message that the archive is not whole disk sides, its records and those expected.
std::string cut_archive_detail(const std::vector<std::string_view> &fields) {
  // The counts are picked by their position in the matched message; if either is unreadable, the
  // reason is told without numbers.
  const auto found = number_in(fields[1]);
  const auto expected = number_in(fields[3]);
  if (!found || !expected) return "the archive is cut short";
  return "the archive is cut (" + with_thousands(*found) + " of " + with_thousands(*expected) +
         " sector records)";
}

// These leave the dump usable, so they are reported through the outcome's lists and padding and
// must stay out of the failure reason.
bool is_tool_warning(sapfs_message message) {
  return message == sapfs_message::bad_crc || message == sapfs_message::out_of_place ||
         message == sapfs_message::padding_ignored;
}

// A line of the SAP tool's in plain words; "" for a warning, which is told apart.
std::optional<std::string> tool_said(std::string_view line, bool disk_full) {
  // Three answers are possible: nothing for a line not recognised here, which the caller then
  // tries elsewhere, an empty string for a warning to drop, and otherwise the words to show.
  const auto matched = matched_sapfs_message(line);
  if (!matched) return std::nullopt;
  if (is_tool_warning(matched->message)) return std::string();
  switch (matched->message) {
  case sapfs_message::not_a_sap_archive:
    return "not a SAP archive";
  case sapfs_message::not_whole_sides:
    return cut_archive_detail(matched->fields);
  case sapfs_message::dump_disk_full:
    return std::string(disk_full_reason);
  case sapfs_message::dump_at_size_limit:
    return std::string(dump_size_limit_reason);
  case sapfs_message::dump_not_written:
    // The message alone does not tell why the write failed, so the state of the file system
    // decides whether a full disk is named.
    return disk_full ? std::string(disk_full_reason) : "the SAP tool could not write its dump";
  default:
    return std::nullopt;
  }
}

// A line of the interpreter's in plain words.
std::optional<std::string> interpreter_said(std::string_view line, bool disk_full) {
  const auto matched = matched_interpreter_message(line);
  if (!matched) return std::nullopt;
  switch (matched->message) {
  case interpreter_message::bad_command:
    return "the SAP tool sapfs.exe was not found";
  case interpreter_message::file_creation_error:
    return disk_full ? std::string(disk_full_reason) : "the dump file could not be made";
  default:
    return std::nullopt;
  }
}

// The tool's and the interpreter's messages in plain words, its warnings left out.
std::string tool_detail(std::string_view errors, bool disk_full) {
  std::string detail;
  for (std::string_view line : lines_of(errors)) {
    std::optional<std::string> said = tool_said(line, disk_full);
    // Must come before the fallbacks below, or a warning would be copied into the reason.
    if (said && said->empty()) continue;
    if (!said) said = interpreter_said(line, disk_full);
    if (!said) said = std::string(line);
    // A text already contained in the detail is not added again, so a message repeated for several
    // sectors appears once.
    if (detail.find(*said) != std::string::npos) continue;
    if (!detail.empty()) detail += "; ";
    detail += *said;
  }
  return detail;
}

// A fatal report's message, without the module and the address.
std::string fatal_detail(const dialogue::report_reading &report, bool disk_full) {
  using dialogue::reported_error;
  // A full disk is named first, whether the report says so or the file system shows it, because
  // other errors may merely follow from it.
  if (report.error == reported_error::disk_full) return std::string(disk_full_reason);
  if (disk_full) return std::string(disk_full_reason);
  if (report.error == reported_error::input_past_end) return "the dump ends inside a sector";
  if (report.error == reported_error::permission_denied ||
      report.error == reported_error::path_access)
    return "the working folder refused a file (" + std::string(report.message) + ")";
  return "the conversion stopped: " + std::string(report.message);
}

} // namespace

std::string with_thousands(long long number) {
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string text = number < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: for 1280, at i = 1 three
    // remain, giving "1,280". The test on i keeps 640 from becoming ",640".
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
    const auto matched = matched_sapfs_message(line);
    if (!matched) continue;
    const std::vector<std::string_view> &fields = matched->fields;
    if (matched->message == sapfs_message::bad_crc) {
      // A warning whose track or sector is not a number adds no entry.
      if (const auto place = place_in(fields[0], fields[1])) outcome.bad_crcs.push_back(*place);
    } else if (matched->message == sapfs_message::out_of_place) {
      const auto place = place_in(fields[0], fields[1]), held = place_in(fields[2], fields[3]);
      if (place && held) outcome.misplaced.push_back({*place, *held});
    } else if (matched->message == sapfs_message::padding_ignored) {
      // Assigned, not summed: the last such warning gives the value.
      if (const auto bytes = number_in(fields[0])) outcome.padding_bytes = *bytes;
    }
  }
}

archive_outcome judge_dialogue(const dialogue_facts &facts) {
  const std::vector<std::string_view> lines = lines_of(facts.outcome_lines);
  const std::string_view ending = lines.empty() ? std::string_view() : lines.back();
  archive_outcome outcome;
  outcome.closing_line = std::string(ending);
  read_tool_warnings(facts.errors, outcome);
  // Both signs are needed: exit code 0 without the good closing line is a failure, and so is that
  // line with another code. Only bad CRCs turn ok into damaged; misplaced sectors and padding are
  // recorded without changing the status.
  if (facts.exit_code == 0 && ending == dialogue::good_closing_line) {
    outcome.status = outcome.bad_crcs.empty() ? archive_status::ok : archive_status::damaged;
    return outcome;
  }

  outcome.status = archive_status::failed;
  std::string said = tool_detail(facts.errors, facts.disk_full);
  std::string detail;
  const std::optional<dialogue::report_reading> report = dialogue::read_report_line(ending);
  if (dialogue::is_error_closing_line(ending)) {
    // With this ending, detail stays empty, so the tool's own words become the whole reason and
    // these texts serve only when it gave none. An unknown format compares unequal to 2 and gets
    // the general text.
    if (said.empty() && facts.format == 2)
      said = "the dump of a format-2 archive (128-byte sectors) did not read as sector blocks";
    if (said.empty()) said = "the SAP tool's dump did not read as sector blocks";
  } else if (report) {
    // The order of these branches matters: a fatal report explains more than the signal, and the
    // exit code is used only when there is neither an ending nor a signal.
    detail = fatal_detail(*report, facts.disk_full);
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
