// Pairing the faces of a disk by their archives' names.

#include "collection/face_pairs.h"

#include <algorithm>
#include <map>
#include <utility>

#include "collection/image_names.h"
#include "collection/report_lines.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_folded(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  const std::string_view tail = text.substr(text.size() - end.size());
  return std::equal(tail.begin(), tail.end(), end.begin(),
                    [](char a, char b) { return lower(a) == b; });
}

// A mark's text before its face letter or digit, and what that last character may be.
struct mark_form {
  std::string_view before;
  std::string_view after;
  bool letters; // A, B, ... else 0, 1, ...
  bool third;   // whether faces past the second are marks too
};

constexpr mark_form mark_forms[] = {
    {"_", "", false, false},      {"_", "", true, false},      {" (side ", ")", true, true},
    {" (face ", ")", true, true}, {" face ", "", false, true},
};

std::optional<face_mark> mark_in_stem(std::string_view stem) {
  for (const mark_form &form : mark_forms) {
    if (!ends_with_folded(stem, form.after)) continue;
    const std::string_view rest = stem.substr(0, stem.size() - form.after.size());
    if (rest.empty()) continue;
    const char mark = lower(rest.back());
    const int face = form.letters ? mark - 'a' : mark - '0';
    if (face < 0 || face > (form.letters ? 25 : 9) || (face > 1 && !form.third)) continue;
    const std::string_view head = rest.substr(0, rest.size() - 1);
    if (!ends_with_folded(head, form.before) || head.size() == form.before.size()) continue;
    return face_mark{std::string(head.substr(0, head.size() - form.before.size())), face};
  }
  return std::nullopt;
}

void decide(archive_entry &entry, archive_status status, std::string reason) {
  entry.decided = true;
  entry.outcome = plain_outcome(status, std::move(reason));
}

std::string face_word(int face) { return "face " + std::to_string(face); }

// Face 1's archive joined to face 0's entry, which makes the stem's image.
void join(archive_entry &face_0, const archive_entry &face_1, const std::string &stem) {
  face_0.joined = true;
  face_0.face_0_shown = face_0.shown;
  face_0.face_1_path = face_1.path;
  face_0.face_1_given = face_1.given;
  face_0.face_1_shown = face_1.shown;
  face_0.face_1_facts = face_1.facts;
  face_0.shown += " + " + face_1.shown;
  face_0.image_name = stem + ".fd";
  face_0.image_given = path_in_folder(folder_of_path(face_0.image_given), face_0.image_name);
  face_0.image_shown = shown_name(face_0.image_given);
}

// The folder part of a path written one way: "./a//b/" and "a/./b/" are "a/b/".
std::string plain_folder(std::string_view path) {
  std::string folder(folder_of_path(path));
  for (size_t at; (at = folder.find("//")) != std::string::npos;)
    folder.erase(at, 1);
  for (size_t at; (at = folder.find("/./")) != std::string::npos;)
    folder.erase(at, 2);
  while (folder.starts_with("./"))
    folder.erase(0, 2);
  return folder;
}

// Members that are an earlier member's file again (a folder and a file of it): skipped, as one
// archive named twice is, so that the face is not counted twice.
std::vector<size_t> without_repeats(std::vector<archive_entry> &entries,
                                    const std::vector<size_t> &members) {
  std::vector<size_t> kept;
  for (const size_t i : members) {
    const path_facts &facts = entries[i].facts;
    const auto same = std::find_if(kept.begin(), kept.end(), [&](size_t k) {
      return facts.kind == path_kind::file && entries[k].facts.kind == path_kind::file &&
             entries[k].facts.device == facts.device && entries[k].facts.inode == facts.inode;
    });
    if (same == kept.end()) {
      kept.push_back(i);
      continue;
    }
    decide(entries[i], archive_status::skipped,
           "the same archive as " + entries[*same].shown + ", named before");
  }
  return kept;
}

} // namespace

std::optional<face_mark> face_mark_of(std::string_view name) {
  if (!has_sap_extension(name)) return std::nullopt;
  return mark_in_stem(name.substr(0, name.size() - 4));
}

void join_face_pairs(std::vector<archive_entry> &entries) {
  // The faces of one disk lie in one folder and share the stem. A face that cannot be converted
  // (missing, unreadable) still counts, so that its pair fails rather than leave a lone face.
  std::map<std::pair<std::string, std::string>, std::vector<size_t>> disks;
  std::vector<int> face_of(entries.size(), -1);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].decided && entries[i].outcome.status != archive_status::failed) continue;
    if (entries[i].path.empty()) continue; // a folder that could not be listed
    const auto mark = face_mark_of(name_in_path(entries[i].path));
    if (!mark) continue;
    face_of[i] = mark->face;
    disks[{plain_folder(entries[i].path), mark->stem}].push_back(i);
  }
  std::vector<char> gone(entries.size(), 0);
  for (const auto &[disk, named] : disks) {
    const std::vector<size_t> members = without_repeats(entries, named);
    if (members.size() < 2) continue; // a lone face converts as it is
    std::map<int, std::vector<size_t>> by_face;
    for (const size_t i : members)
      by_face[face_of[i]].push_back(i);
    const std::string image = shown_name(disk.second + ".fd");
    if (members.size() == 2 && by_face.size() == 2 && by_face.contains(0) && by_face.contains(1)) {
      const size_t first = by_face[0].front(), second = by_face[1].front();
      const bool refused = entries[first].decided || entries[second].decided;
      const std::string why = entries[first].decided
                                  ? entries[first].shown + ": " + entries[first].outcome.reason
                                  : entries[second].shown + ": " + entries[second].outcome.reason;
      join(entries[first], entries[second], disk.second);
      if (refused) decide(entries[first], archive_status::failed, why);
      // The pair takes the place of whichever came first.
      if (second < first) std::swap(entries[first], entries[second]);
      gone[std::max(first, second)] = 1;
      continue;
    }
    std::string why;
    for (const auto &[face, faced] : by_face) {
      if (face > 1) {
        why = "a third face (" + entries[faced[0]].shown + ") among the faces of " + image;
        break;
      }
      if (faced.size() > 1)
        why = face_word(face) + " twice (" + entries[faced[0]].shown + " and " +
              entries[faced[1]].shown + ") for " + image;
    }
    for (const size_t i : members)
      decide(entries[i], archive_status::failed, why);
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (gone[i] != 0) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}
