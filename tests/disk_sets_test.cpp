// The parts of whole-disk handling that touch nothing: face marks, an archive's geometry from
// its header and size, the geometry the dialogue is told, the tool's warnings read back, the
// JSON report's strings, and the options that ask for them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection/collection_options.h"
#include "collection/disk_geometry.h"
#include "collection/face_pairs.h"
#include "collection/json_report.h"
#include "conversion/dump_geometry.h"

namespace {

TEST(face_pairs, marks_table) {
  struct row {
    std::string name;
    bool marked;
    std::string stem;
    int face;
  };
  const std::vector<row> rows = {
      {"Game_0.sap", true, "Game", 0},
      {"Game_1.SAP", true, "Game", 1},
      {"game_a.sap", true, "game", 0},
      {"GAME_B.Sap", true, "GAME", 1},
      {"Disk 1 of 2 (Side A).sap", true, "Disk 1 of 2", 0},
      {"Disk 1 of 2 (side b).sap", true, "Disk 1 of 2", 1},
      {"Disk (FACE A).sap", true, "Disk", 0},
      {"Disk (Face C).sap", true, "Disk", 2},
      {"Tennis face 0.sap", true, "Tennis", 0},
      {"Tennis FACE 1.sap", true, "Tennis", 1},
      {"Tennis face 2.sap", true, "Tennis", 2},
      // Disk numbers and other endings are no face marks.
      {"Disk_2.sap", false, "", 0},
      {"Disk_C.sap", false, "", 0},
      {"_0.sap", false, "", 0},
      {"face 0.sap", false, "", 0},
      {" (Side A).sap", false, "", 0},
      {"Game0.sap", false, "", 0},
      {"Game_0.fd", false, "", 0},
      {"Game_0", false, "", 0},
      {"Game (Side A.sap", false, "", 0},
      {"Game (Side 1).sap", false, "", 0},
      {"Game_10.sap", false, "", 0},
  };
  for (const row &r : rows) {
    const auto mark = face_mark_of(r.name);
    ASSERT_EQ(r.marked, mark.has_value()) << r.name;
    if (!mark) continue;
    EXPECT_EQ(r.stem, mark->stem) << r.name;
    EXPECT_EQ(r.face, mark->face) << r.name;
  }
}

std::string sap_header(int format) {
  std::string header(1, static_cast<char>(format));
  return header + "SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998";
}

TEST(disk_geometry, from_header_and_size) {
  struct row {
    const char *what;
    std::string header;
    long long size;
    bool sap;
    int tracks;
    long long faces, records, extra;
    std::string setting;
  };
  const std::vector<row> rows = {
      {"80 tracks, double density", sap_header(1), 66 + 1280 * 262, true, 80, 1, 1280, 0,
       "KOVELTRA_GEOMETRY=256/1280"},
      {"40 tracks, double density", sap_header(1), 66 + 640 * 262, true, 40, 1, 640, 0,
       "KOVELTRA_GEOMETRY=256/640"},
      {"40 tracks, single density", sap_header(2), 66 + 640 * 134, true, 40, 1, 640, 0,
       "KOVELTRA_GEOMETRY=128/640"},
      {"80 tracks, single density", sap_header(2), 66 + 1280 * 134, true, 80, 1, 1280, 0,
       "KOVELTRA_GEOMETRY=128/1280"},
      {"two 80-track faces", sap_header(1), 66 + 2560 * 262, true, 80, 2, 2560, 0,
       "KOVELTRA_GEOMETRY=256/1280"},
      {"three 40-track faces", sap_header(1), 66 + 1920 * 262, true, 40, 3, 1920, 0,
       "KOVELTRA_GEOMETRY=256/640"},
      // Fewer bytes than a record after whole sides are padding: the sides stay whole.
      {"80 tracks and padding", sap_header(1), 66 + 1280 * 262 + 261, true, 80, 1, 1280, 261,
       "KOVELTRA_GEOMETRY=256/1280"},
      {"40 tracks, single density, and padding", sap_header(2), 66 + 640 * 134 + 133, true, 40, 1,
       640, 133, "KOVELTRA_GEOMETRY=128/640"},
      // Not whole sides: told the format's own side, so the dialogue finds it cut.
      {"cut format 1", sap_header(1), 66 + 639 * 262 + 100, true, 0, 0, 639, 100,
       "KOVELTRA_GEOMETRY=256/1280"},
      {"one record past 40 tracks", sap_header(1), 66 + 641 * 262, true, 0, 0, 641, 0,
       "KOVELTRA_GEOMETRY=256/1280"},
      {"cut format 2", sap_header(2), 66 + 600 * 134, true, 0, 0, 600, 0,
       "KOVELTRA_GEOMETRY=128/640"},
      {"header only", sap_header(1), 66, true, 0, 0, 0, 0, "KOVELTRA_GEOMETRY=256/1280"},
      {"format 3", "\x03" + sap_header(1).substr(1), 66 + 1280 * 262, false, 0, 0, 0, 0, ""},
      {"signature changed", sap_header(1).substr(0, 60) + "xxxxxx", 66 + 1280 * 262, false, 0, 0, 0,
       0, ""},
      {"header cut", sap_header(1).substr(0, 30), 30, false, 0, 0, 0, 0, ""},
      {"empty", "", 0, false, 0, 0, 0, 0, ""},
  };
  for (const row &r : rows) {
    const archive_geometry geometry = geometry_of_archive(r.header, r.size);
    EXPECT_EQ(r.sap, geometry.sap) << r.what;
    EXPECT_EQ(r.tracks, geometry.tracks) << r.what;
    EXPECT_EQ(r.faces, geometry.faces) << r.what;
    EXPECT_EQ(r.records, geometry.records) << r.what;
    EXPECT_EQ(r.extra, geometry.extra_bytes) << r.what;
    EXPECT_EQ(r.setting, geometry_setting(geometry)) << r.what;
    // What the parent tells, the dialogue takes.
    if (!r.setting.empty()) {
      const auto told = parse_dump_geometry(r.setting.substr(r.setting.find('=') + 1));
      ASSERT_TRUE(told.has_value()) << r.what;
      EXPECT_EQ(geometry.sector_bytes, told->sector_bytes) << r.what;
    }
  }
  const archive_geometry one = geometry_of_archive(sap_header(1), 66 + 1280 * 262);
  const archive_geometry two = geometry_of_archive(sap_header(1), 66 + 2560 * 262);
  const archive_geometry forty = geometry_of_archive(sap_header(1), 66 + 640 * 262);
  EXPECT_TRUE(same_disk_geometry(one, one));
  EXPECT_FALSE(same_disk_geometry(one, forty));
  EXPECT_FALSE(same_disk_geometry(one, two)); // an archive of two faces is no face
  EXPECT_EQ("format 1, 40 tracks of 16 sectors of 256 bytes", geometry_words(forty));
  EXPECT_EQ("format 1, 80 tracks of 16 sectors of 256 bytes, 2 faces", geometry_words(two));
  EXPECT_EQ("format 1 (256-byte sectors), not whole faces",
            geometry_words(geometry_of_archive(sap_header(1), 66 + 100)));
  EXPECT_EQ("not a SAP archive", geometry_words(geometry_of_archive("", 0)));
}

TEST(dump_geometry, only_the_geometries_of_the_two_formats_are_taken) {
  const auto told = parse_dump_geometry("128/640");
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(128, told->sector_bytes);
  EXPECT_EQ(640, told->side_sectors);
  for (const char *refused : {"", "256", "256/", "/1280", "512/1280", "256/1000", "256/1280x",
                              " 256/1280", "256/-1280", "128/640/1"})
    EXPECT_FALSE(parse_dump_geometry(refused).has_value()) << refused;
}

// Every warning of a long list is kept, in order, for the report a script reads.
TEST(tool_warnings, every_bad_crc_in_order) {
  std::string errors;
  for (int n = 0; n < 40; ++n)
    errors += "Warning: track " + std::to_string(n * 2) + " sector " + std::to_string(n % 16 + 1) +
              ": bad CRC.\r\n";
  errors += "Error: something else.\r\nWarning: track x sector 1: bad CRC.\r\n"
            "Warning: track 1 sector 2: bad CRC. and more\r\nWarning: track 3 sector 4: bad CRC.";
  archive_outcome warned;
  read_tool_warnings(errors, warned);
  const std::vector<sector_place> &places = warned.bad_crcs;
  ASSERT_EQ(41u, places.size());
  for (int n = 0; n < 40; ++n) {
    EXPECT_EQ(n * 2, places[static_cast<size_t>(n)].track);
    EXPECT_EQ(n % 16 + 1, places[static_cast<size_t>(n)].sector);
  }
  EXPECT_EQ(3, places.back().track); // the last line needs no line end
  EXPECT_EQ(4, places.back().sector);
}

TEST(json_report, strings_and_exact_bytes) {
  struct row {
    std::string raw;
    std::string json;
    bool utf8;
    std::string base64;
  };
  const std::vector<row> rows = {
      {"a: b -> c.sap", "\"a: b -> c.sap\"", true, "YTogYiAtPiBjLnNhcA=="},
      {"tab\there", "\"tab\\u0009here\"", true, "dGFiCWhlcmU="},
      {"new\nline\r", "\"new\\u000aline\\u000d\"", true, "bmV3CmxpbmUN"},
      {"quote\" back\\", "\"quote\\\" back\\\\\"", true, "cXVvdGUiIGJhY2tc"},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\"", true, "w6l0w6k="},
      {"caf\xE9", "\"caf\xEF\xBF\xBD\"", false, "Y2Fm6Q=="},
      {"\xC3", "\"\xEF\xBF\xBD\"", false, "ww=="},
      {"\x7F", "\"\\u007f\"", true, "fw=="},
      {"", "\"\"", true, ""},
  };
  for (const row &r : rows) {
    EXPECT_EQ(r.json, json_string(r.raw)) << r.raw;
    EXPECT_EQ(r.utf8, is_utf8(r.raw)) << r.raw;
    EXPECT_EQ(r.base64, base64_of(r.raw)) << r.raw;
  }
}

TEST(json_report, lines_hold_every_field) {
  archive_entry entry;
  entry.given = "set/caf\xE9_0.sap";
  entry.joined = true;
  entry.face_1_given = "set/caf\xE9_1.sap";
  entry.image_given = "set/caf\xE9.fd";
  job_result result;
  result.outcome.status = archive_status::damaged;
  result.outcome.padding_bytes = 7;
  result.outcome.bad_crcs = {{2, 6}};
  result.outcome.misplaced = {{{0, 2}, {0, 9}}};
  result.geometry = geometry_of_archive(sap_header(1), 66 + 1280 * 262);
  result.faces = 2;
  result.sectors = 2560;
  result.runs = {
      {"Fin de traitement OK\n", "Warning: track 0 sector 2 holds track 0 sector 9.\r\n"},
      {"Fin de traitement OK\n", "Warning: track 2 sector 6: bad CRC.\r\n"
                                 "Warning: 7 byte(s) after the last side ignored.\r\n"}};
  result.elapsed_ms = 1234;
  EXPECT_EQ(
      "{\"version\":1,\"type\":\"archive\",\"archive\":\"set/caf\xEF\xBF\xBD_0.sap\","
      "\"archive_base64\":\"c2V0L2NhZulfMC5zYXA=\",\"face_1_archive\":\"set/"
      "caf\xEF\xBF\xBD_1.sap\",\"face_1_archive_base64\":\"c2V0L2NhZulfMS5zYXA=\","
      "\"image\":\"set/caf\xEF\xBF\xBD.fd\",\"image_base64\":\"c2V0L2NhZukuZmQ=\","
      "\"status\":\"damaged\",\"format\":1,\"tracks\":80,\"sectors_per_track\":16,"
      "\"sector_bytes\":256,\"faces\":2,\"sectors\":2560,\"bad_crc\":[{\"face\":1,"
      "\"track\":2,\"sector\":6}],\"ids_out_of_place\":[{\"face\":0,\"track\":0,"
      "\"sector\":2,\"held_track\":0,\"held_sector\":9}],\"padding_bytes\":7,"
      "\"closing_lines\":[\"Fin de traitement OK\",\"Fin de traitement OK\"],\"reason\":"
      "\"7 bytes after the last side ignored; 1 sector id differs from its place (track 0 "
      "sector 2 holds sector 9); bad CRC in 1 sector (track 2 sector 6)\",\"seconds\":1.234}\n",
      json_archive_line(entry, result));

  archive_entry folder;
  folder.given = "empty";
  job_result refused;
  refused.outcome =
      plain_outcome(archive_status::failed, "cannot list the folder: Permission denied");
  EXPECT_EQ("{\"version\":1,\"type\":\"archive\",\"archive\":\"empty\",\"image\":null,"
            "\"status\":\"failed\",\"format\":null,\"tracks\":null,\"sectors_per_track\":null,"
            "\"sector_bytes\":null,\"faces\":0,\"sectors\":0,\"bad_crc\":[],"
            "\"ids_out_of_place\":[],\"padding_bytes\":0,\"closing_lines\":[],\"reason\":\"cannot "
            "list the folder: Permission denied; no image written\",\"seconds\":0.000}\n",
            json_archive_line(folder, refused));

  json_summary summary;
  summary.counts = {3, 1, 1, 2};
  summary.sectors = 3840;
  summary.archives_below = 4;
  summary.elapsed_ms = 500;
  summary.stop_signal = "SIGINT";
  summary.exit_code = 2;
  summary.mode = run_mode::check;
  EXPECT_EQ("{\"version\":1,\"type\":\"summary\",\"mode\":\"check\",\"archives\":6,"
            "\"converted\":3,\"damaged\":1,\"failed\":1,\"skipped\":2,\"planned\":0,"
            "\"sectors\":3840,\"archives_below\":4,\"stopped_by\":\"SIGINT\",\"exit_code\":2,"
            "\"seconds\":0.500}\n",
            json_summary_line(summary));
}

TEST(collection_options, disk_set_options) {
  const collection_options all =
      parse_collection_options({"--join-faces", "--json", "--check", "a"});
  EXPECT_TRUE(all.join_faces && all.json && all.check && !all.dry_run);
  EXPECT_EQ("", all.usage_error);
  EXPECT_TRUE(parse_collection_options({"--dry-run", "a"}).dry_run);
  EXPECT_EQ("--check and --dry-run do not go together (--check converts, --dry-run does not)",
            parse_collection_options({"--check", "--dry-run", "a"}).usage_error);
  EXPECT_EQ("unknown option --jsonx", parse_collection_options({"--jsonx", "a"}).usage_error);
}

} // namespace
