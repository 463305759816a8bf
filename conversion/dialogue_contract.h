#pragma once
// What the collection form may rely on of the dialogue it drives: the names of the working
// files, the answer it types at the prompt, the closing lines, and the fatal report's line with
// the error code it names. The dialogue writes by these; the collection form reads by them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/flow_places.h"
#include "services/run/report_line.h"

namespace dialogue {

inline constexpr std::string_view archive_extension = ".sap";
inline constexpr std::string_view image_extension = ".fd";
/// CR ends the typed name; the LF after it is the key at the key wait.
inline constexpr std::string_view typed_line_end = "\r\n";

/// One face's files in the working folder, and what is typed at the prompt for it.
struct working_face {
  std::string_view name;
  std::string_view archive;
  std::string_view image;
  std::string_view typed;
};

/// Whether `name` passes the prompt and the name check as it is typed: one plain item of at
/// most 8 letters and digits, so no blank, quote, comma, wildcard, "/" or dot.
constexpr bool is_plain_name(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

constexpr bool is_joined(std::string_view whole, std::string_view head, std::string_view tail) {
  return whole.size() == head.size() + tail.size() && whole.starts_with(head) &&
         whole.ends_with(tail);
}

/// The face's names all follow from its plain name as the dialogue makes them.
constexpr bool is_sound_face(const working_face &face) {
  return is_plain_name(face.name) && is_joined(face.archive, face.name, archive_extension) &&
         is_joined(face.image, face.name, image_extension) &&
         is_joined(face.typed, face.name, typed_line_end);
}

/// The first face's, and the second's of a disk whose two faces make one image.
inline constexpr working_face working_faces[] = {
    {"disk", "disk.sap", "disk.fd", "disk\r\n"},
    {"disk1", "disk1.sap", "disk1.fd", "disk1\r\n"},
};
static_assert(is_sound_face(working_faces[0]) && is_sound_face(working_faces[1]));

/// The closing line of a good conversion.
inline constexpr std::string_view good_closing_line = "Fin de traitement OK";
/// The word of the error closing line, which the number of the line the dump failed at follows.
inline constexpr std::string_view error_closing_word = "Erreur ligne";

/// "Erreur ligne 13420": the error closing line as the outcome channel has it.
inline std::string error_closing_line(long long line_number) {
  return std::string(error_closing_word) + " " + std::to_string(line_number);
}
inline bool is_error_closing_line(std::string_view line) {
  return line.starts_with(error_closing_word) &&
         line.substr(error_closing_word.size()).starts_with(' ');
}

/// The failures of a fatal report that the collection form tells apart.
enum class reported_error { disk_full, input_past_end, permission_denied, path_access, other };

/// A fatal report's line read back.
struct report_reading {
  reported_error error = reported_error::other;
  std::string_view message; // the report's message, without the module and the address
};

/// The fatal report that `line` is, or nothing for a line that is none.
std::optional<report_reading> read_report_line(std::string_view line);
/// The line that the dialogue reports `error` at the flow's place `offset` with (not `other`).
std::string report_line_of(reported_error error, uint16_t offset);

} // namespace dialogue
