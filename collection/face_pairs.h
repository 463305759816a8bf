#pragma once
// The two faces of a disk, each in its own archive, made into one image (--join-faces): archives
// whose names differ only by a face mark just before the extension, in any case:
//   _0 / _1   _A / _B   " (Side A)" / " (Side B)"   " (Face A)" / " (Face B)"   " face 0" / " face
//   1"
// "Game_0.sap" and "Game_1.sap" give "Game.fd", face 0 first. " (Side C)", " (Face C)" and
// " face 2" (and on) are marks of a third face, which no image holds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/conversion_job.h"

struct face_mark {
  std::string stem; // the name without its mark and extension: "Game" for "Game_1.sap"
  int face = 0;     // 0, 1, or 2 and on for a third face
};

/// The face mark of an archive's name ending in ".sap", or nothing.
std::optional<face_mark> face_mark_of(std::string_view name);
/// Join the entries that are the faces of one disk, the pair at face 0's place; those of a
/// face named twice or a third face are decided failed. A lone face stays as it is.
void join_face_pairs(std::vector<archive_entry> &entries);
