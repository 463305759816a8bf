// Whole disks as collections hold them, through the collection form: Thomson disks of every
// geometry with files on them, both faces of a disk joined into one image, the JSON report read
// by a script, and the runs that write nothing (--check, --dry-run).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process_run.h"
#include "tests/support/run_texts.h"
#include "tests/support/sap_archive_maker.h"
#include "tests/support/thomson_disk_maker.h"

namespace fs = std::filesystem;

namespace {

// Runs the built converter in its collection form: the arguments stand where the dialogue would
// read standard input, and no input is given. Relative names in the arguments are meant from the
// given folder, which is why the tests pass "disk0.sap" for a file they put there. One call may
// convert many whole disks, so the limit is set to 120 seconds.
process_outcome run_koveltra(const fs::path &folder, std::vector<std::string> arguments) {
  process_request request;
  request.program = built_program("koveltra");
  request.arguments = std::move(arguments);
  request.folder = folder.string();
  request.timeout_seconds = 120;
  return run_process(request);
}

// Cuts a text at its line feeds. Bytes after the last line feed are dropped: "a\nb\n" gives two
// lines, "a\nb" only the first. The tests that count report lines therefore also notice a last
// line left without its end.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Files of several sizes, each byte telling its file and place.
std::vector<thomson_file> some_files(int disk) {
  std::vector<thomson_file> files;
  // The sizes sit on and beside the multiples of 128 and 2048 (127 and 128, 2048 and 2049), where
  // a length off by one byte would show, with a one-byte file and a longer one of 9000 at the
  // ends.
  const size_t sizes[] = {1, 127, 128, 2048, 2049, 9000};
  for (size_t n = 0; n < std::size(sizes); ++n) {
    thomson_file file{"FILE" + std::to_string(n), n % 2 == 0 ? "BIN" : "BAS", ""};
    // The disk number enters every byte, so the same file on two disks differs: byte 3 of file 2
    // on disk 1 is 21 + 62 + 101 = 184. For disks n and n + 10, the pairs used for two faces, the
    // bytes lie 1010 modulo 256 = 242 apart, so exchanged faces cannot compare equal.
    for (size_t i = 0; i < sizes[n]; ++i)
      file.bytes += static_cast<char>((i * 7 + n * 31 + static_cast<size_t>(disk) * 101) & 0xFF);
    files.push_back(std::move(file));
  }
  return files;
}

// Compares in order, not as sets: the files must be read back from an image in the order
// some_files made them. The size test comes first because the loop indexes both lists by the first
// one's length.
bool same_files(const std::vector<thomson_file> &a, const std::vector<thomson_file> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].extension != b[i].extension || a[i].bytes != b[i].bytes)
      return false;
  return true;
}

// Every file of a tree with its bytes, and every folder: what a checksum of the tree covers.
std::map<std::string, std::string> tree_of(const fs::path &root) {
  // Keys are paths relative to the root and the map sorts them, so two snapshots compare equal
  // whatever order the folder is walked in. Times and permissions are not part of it.
  std::map<std::string, std::string> tree;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // A folder has no bytes to read; the "/" entry still makes a folder that was added or removed
    // show in the comparison.
    tree[name] = entry.is_regular_file() ? read_host_file(entry.path()) : std::string("/");
  }
  return tree;
}

// The status words of a JSON report, one per archive line, read with the shell's tools left out:
// each line holds one "status" field.
std::vector<std::string> statuses_of(const std::string &report, const std::string &field) {
  std::vector<std::string> statuses;
  for (const std::string &line : lines_of(report)) {
    const size_t at = line.find("\"" + field + "\":\"");
    // A line without the field adds nothing, which lets the closing summary pass through and
    // leaves one status for each archive.
    if (at == std::string::npos) continue;
    // The value starts after the field's name and four marks: the opening quote, the closing
    // quote, the colon and the value's own quote. For "status" that is 6 + 4 = 10 characters past
    // the match.
    const size_t start = at + field.size() + 4;
    statuses.push_back(line.substr(start, line.find('"', start) - start));
  }
  return statuses;
}

// Gives each test its own fresh folder, in which put lays archives under relative names and
// run_koveltra then works. Tests that take write permission away must give it back themselves,
// since TearDown ignores a removal that fails.
class disk_sets : public ::testing::Test {
protected:
  void SetUp() override { folder = fresh_test_folder("disk-sets"); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // Makes the parent folders first, so a test can write "pairs/disk0_0.sap" with no preparation.
  // An existing file of that name is replaced, which the CRC test relies on.
  void put(const std::string &relative, const std::string &bytes) {
    fs::create_directories((folder / relative).parent_path());
    write_host_file(folder / relative, bytes);
  }
  fs::path folder;
};

// One disk geometry with what the converter must report and write for it: the archive format (1
// for sectors of 256 bytes, 2 for 128) and the size of one face's image.
struct geometry_case {
  thomson_geometry geometry;
  int format;
  size_t image_bytes;
};

// An image is tracks x 16 sectors x bytes per sector: 80 x 16 x 256 = 327680. The two middle rows
// both give 163840 bytes, so the image's size alone cannot tell them apart; the format and track
// count in the report do.
const geometry_case geometry_cases[] = {
    {{80, 256}, 1, 327680},
    {{40, 256}, 1, 163840},
    {{80, 128}, 2, 163840},
    {{40, 128}, 2, 81920},
};

// Works in two rounds. The first converts four single archives in one run and checks image, files
// and JSON line of each; the second reuses those faces as face 0 of a pair and joins them with new
// ones.
TEST_F(disk_sets, every_geometry_gives_its_image_and_its_files) {
  std::vector<std::string> arguments = {"-q", "--json"};
  std::vector<std::string> faces;
  for (size_t n = 0; n < std::size(geometry_cases); ++n) {
    const geometry_case &c = geometry_cases[n];
    const std::string face = make_thomson_face(c.geometry, some_files(static_cast<int>(n)));
    // Checks the test's own disk maker before the converter: a face of the wrong size would make
    // the later comparisons mean nothing.
    ASSERT_EQ(c.image_bytes, face.size());
    const std::string name = "disk" + std::to_string(n) + ".sap";
    put(name, sap_archive_of_face(c.geometry, face));
    arguments.push_back(name);
    faces.push_back(face);
  }
  const process_outcome outcome = run_koveltra(folder, arguments);
  EXPECT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  const std::vector<std::string> lines = lines_of(outcome.output);
  // One line for each archive in argument order, then the summary. It has to stop the test on
  // failure, because the loop below indexes lines[n].
  ASSERT_EQ(std::size(geometry_cases) + 1, lines.size()) << outcome.output;
  for (size_t n = 0; n < std::size(geometry_cases); ++n) {
    const geometry_case &c = geometry_cases[n];
    const std::string image = read_host_file(folder / ("disk" + std::to_string(n) + ".fd"));
    EXPECT_TRUE(image == faces[n]) << n << ": " << image.size() << " bytes";
    EXPECT_TRUE(same_files(some_files(static_cast<int>(n)), read_thomson_files(c.geometry, image)))
        << n;
    // The fields are looked for as one run of text, so their order and adjacency in the report are
    // checked as well as their values. The sector count is that of the one face: 40 tracks give
    // 640.
    const std::string geometry =
        "\"format\":" + std::to_string(c.format) +
        ",\"tracks\":" + std::to_string(c.geometry.tracks) +
        ",\"sectors_per_track\":16,\"sector_bytes\":" + std::to_string(c.geometry.sector_bytes) +
        ",\"faces\":1," + "\"sectors\":" + std::to_string(c.geometry.tracks * 16);
    EXPECT_NE(std::string::npos, lines[n].find(geometry)) << lines[n];
    EXPECT_NE(std::string::npos, lines[n].find("\"status\":\"ok\"")) << lines[n];
  }

  // Two faces of each geometry, each face its archive, joined: face 0's image, then face 1's.
  std::vector<std::string> pair_arguments = {"-q", "--join-faces", "-o", "joined"};
  for (size_t n = 0; n < std::size(geometry_cases); ++n) {
    const thomson_geometry &geometry = geometry_cases[n].geometry;
    const std::string face_1 = make_thomson_face(geometry, some_files(static_cast<int>(n) + 10));
    put("pairs/disk" + std::to_string(n) + "_0.sap", sap_archive_of_face(geometry, faces[n]));
    put("pairs/disk" + std::to_string(n) + "_1.sap", sap_archive_of_face(geometry, face_1));
    // From here faces[n] holds the whole expected image, face 0 then face 1. Appending must wait
    // until the face 0 archive above has been made from the single face.
    faces[n] += face_1;
  }
  pair_arguments.push_back("pairs");
  const process_outcome joined = run_koveltra(folder, pair_arguments);
  EXPECT_EQ(0, joined.exit_code) << joined.output;
  for (size_t n = 0; n < std::size(geometry_cases); ++n) {
    const thomson_geometry &geometry = geometry_cases[n].geometry;
    const std::string image =
        read_host_file(folder / "joined" / ("disk" + std::to_string(n) + ".fd"));
    // Twice one face, for example 2 x 81920 = 163840 for the smallest geometry. The halves cut
    // below are faces only if this holds.
    ASSERT_EQ(2 * geometry_cases[n].image_bytes, image.size()) << n;
    EXPECT_TRUE(image == faces[n]) << n;
    const size_t half = image.size() / 2;
    EXPECT_TRUE(same_files(some_files(static_cast<int>(n)),
                           read_thomson_files(geometry, image.substr(0, half))))
        << n;
    EXPECT_TRUE(same_files(some_files(static_cast<int>(n) + 10),
                           read_thomson_files(geometry, image.substr(half))))
        << n;
  }
}

// A cut archive stays cut in every geometry: a count of records that is no whole side.
TEST_F(disk_sets, a_count_that_is_no_whole_side_fails_as_cut) {
  // An archive is 66 bytes followed by one record per sector, each 6 bytes longer than its data:
  // 262 bytes for format 1 and 134 for format 2. The cuts below fall exactly between records, so
  // only the count is wrong, not any record.
  const std::string whole = sap_archive_of_face({40, 256}, make_thomson_face({40, 256}, {}));
  const std::string single = sap_archive_of_face({40, 128}, make_thomson_face({40, 128}, {}));
  put("short40.sap", whole.substr(0, 66 + 639 * 262));
  // The first record is added once more after the last: 640 + 1 = 641 records, one too many for 40
  // tracks and far too few for 80.
  put("long40.sap", whole + whole.substr(66, 262));
  put("short_sd.sap", single.substr(0, 66 + 600 * 134));
  const process_outcome outcome =
      run_koveltra(folder, {"-q", "short40.sap", "long40.sap", "short_sd.sap"});
  EXPECT_EQ(1, outcome.exit_code);
  const std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_EQ(4u, lines.size()) << outcome.output;
  // The count is set against 1,280, an 80-track side, although the archive was made from 40
  // tracks: 640 format 1 records would pass as a whole side, 639 or 641 do not. For format 2 the
  // message counts against 640.
  EXPECT_EQ("failed   short40.sap: the archive is cut (639 of 1,280 sector records); no image "
            "written",
            lines[0]);
  EXPECT_EQ("failed   long40.sap: the archive is cut (641 of 1,280 sector records); no image "
            "written",
            lines[1]);
  EXPECT_EQ("failed   short_sd.sap: the archive is cut (600 of 640 sector records); no image "
            "written",
            lines[2]);
  for (const char *image : {"short40.fd", "long40.fd", "short_sd.fd"})
    EXPECT_FALSE(fs::exists(folder / image)) << image;
}

// The dialogue with no argument knows one geometry, the DOS program's: the other geometries'
// archives end in its error line as they always did.
TEST_F(disk_sets, the_dialogue_alone_keeps_its_one_geometry) {
  struct alone_case {
    thomson_geometry geometry;
    std::string closing;
  };
  const alone_case cases[] = {{{40, 256}, "Erreur ligne 13441 \r\n"},
                              {{40, 128}, "Erreur ligne 22 \r\n"}};
  for (const alone_case &c : cases) {
    // The product names a folder for each case, 10240 and 5120, so that one case's image and dump
    // cannot meet the other's. No sapfs.exe is put there: the converter has to find the one in the
    // programs' own folder.
    const fs::path run = folder / std::to_string(c.geometry.tracks * c.geometry.sector_bytes);
    fs::create_directories(run);
    write_host_file(run / "GAME.sap",
                    sap_archive_of_face(c.geometry, make_thomson_face(c.geometry, {})));
    process_request request;
    request.program = built_program("koveltra");
    request.folder = run.string();
    request.input = "GAME\r\n";
    const process_outcome outcome = run_process(request);
    EXPECT_NE(std::string::npos, outcome.output.find(c.closing + "Appuyez sur une touche...\r\n"))
        << outcome.output.substr(outcome.output.size() -
                                 std::min<size_t>(200, outcome.output.size()));
  }
}

// The real disks' published images hold two faces; each face made its own archive, the pair
// joined gives the published image byte for byte.
TEST_F(disk_sets, joined_faces_of_the_real_disks_give_their_published_images) {
  const std::string folder_of_disks = real_disks_folder();
  if (folder_of_disks.empty()) GTEST_SKIP() << no_real_disks;
  const fs::path disks = folder_of_disks;
  const thomson_geometry geometry{80, 256};
  for (const std::string name : {"goldorak", "vscroll"}) {
    const std::string published = read_host_file(disks / (name + ".fd"));
    // Two faces of 327680 bytes. The second half is cut off at that offset to make the face 1
    // archive, while face 0 comes from the real archive.
    ASSERT_EQ(655360u, published.size());
    put("shelf/" + name + "_0.sap", read_host_file(disks / (name + "_0.sap")));
    put("shelf/" + name + "_1.sap", sap_archive_of_face(geometry, published.substr(327680)));
  }
  const process_outcome outcome = run_koveltra(folder, {"-q", "--join-faces", "shelf"});
  EXPECT_EQ(0, outcome.exit_code) << outcome.output;
  // The comparison stops before the word "summary", so the totals are left out and only the two
  // pair lines count.
  EXPECT_EQ("ok       shelf/goldorak_0.sap + shelf/goldorak_1.sap -> shelf/goldorak.fd\n"
            "ok       shelf/vscroll_0.sap + shelf/vscroll_1.sap -> shelf/vscroll.fd\n",
            outcome.output.substr(0, outcome.output.find("summary")));
  for (const std::string name : {"goldorak", "vscroll"}) {
    EXPECT_TRUE(read_host_file(disks / (name + ".fd")) ==
                read_host_file(folder / "shelf" / (name + ".fd")))
        << name;
    // A joined pair must leave only the joined image, not one for its first face as well.
    EXPECT_FALSE(fs::exists(folder / "shelf" / (name + "_0.fd")));
  }
}

// One folder holds every kind of face mark with its good and bad outcomes, so the run also shows
// that a failed pair does not stop the others. A second run then names faces one by one instead of
// by folder.
TEST_F(disk_sets, faces_join_by_their_marks_and_fail_in_plain_words) {
  const thomson_geometry double_80{80, 256}, double_40{40, 256};
  const std::string face_0 = make_thomson_face(double_80, some_files(0));
  const std::string face_1 = make_thomson_face(double_80, some_files(1));
  const std::string archive_0 = sap_archive_of_face(double_80, face_0);
  const std::string archive_1 = sap_archive_of_face(double_80, face_1);
  put("Game_0.sap", archive_0);
  put("Game_1.sap", archive_1);
  // The mark is read whatever its letter case, and so is the extension. Side A is face 0 and side
  // B face 1, and the image's name is what remains without the mark: "Disk 1 of 2.fd".
  put("Disk 1 of 2 (Side A).sap", archive_0);
  put("Disk 1 of 2 (SIDE B).SAP", archive_1);
  put("tennis face 1.sap", archive_1); // face 1 first in the folder's order: still face 0 first
  put("tennis face 0.sap", archive_0);
  put("Lone_A.sap", archive_0); // a lone face converts as it is
  put("cut_0.sap", archive_0);
  // Face 1 keeps 1000 of its 1280 records. Its partner is whole, yet the pair must fail together
  // and give neither cut.fd nor cut_0.fd.
  put("cut_1.sap", archive_1.substr(0, 66 + 1000 * 262));
  put("mixed_0.sap", archive_0);
  put("mixed_1.sap", sap_archive_of_face(double_40, make_thomson_face(double_40, {})));
  put("twice_0.sap", archive_0);
  // The marks 0 and A both mean face 0, so this name competes with twice_0.sap. Neither is
  // preferred: all three archives of the group fail.
  put("twice_A.sap", archive_0);
  put("twice_1.sap", archive_1);
  put("third (Face A).sap", archive_0);
  put("third (Face B).sap", archive_1);
  put("third (Face C).sap", archive_1);

  const process_outcome outcome = run_koveltra(folder, {"-q", "--join-faces", "."});
  EXPECT_EQ(1, outcome.exit_code);
  // The lines follow the byte order of the names, capitals before small letters. A pair that fails
  // for its content gives one line for both archives; a group whose faces are ambiguous gives one
  // line for each archive.
  const std::vector<std::string> expected = {
      "ok       ./Disk 1 of 2 (Side A).sap + ./Disk 1 of 2 (SIDE B).SAP -> ./Disk 1 of 2.fd",
      "ok       ./Game_0.sap + ./Game_1.sap -> ./Game.fd",
      "ok       ./Lone_A.sap -> ./Lone_A.fd",
      "failed   ./cut_0.sap + ./cut_1.sap: ./cut_1.sap: the archive is cut (1,000 of 1,280 "
      "sector records); no image written",
      "failed   ./mixed_0.sap + ./mixed_1.sap: the faces are not of one disk: ./mixed_0.sap is "
      "format 1, 80 tracks of 16 sectors of 256 bytes, ./mixed_1.sap is format 1, 40 tracks of 16 "
      "sectors of 256 bytes; no image written",
      "ok       ./tennis face 0.sap + ./tennis face 1.sap -> ./tennis.fd",
      "failed   ./third (Face A).sap: a third face (./third (Face C).sap) among the faces of "
      "third.fd; no image written",
      "failed   ./third (Face B).sap: a third face (./third (Face C).sap) among the faces of "
      "third.fd; no image written",
      "failed   ./third (Face C).sap: a third face (./third (Face C).sap) among the faces of "
      "third.fd; no image written",
      "failed   ./twice_0.sap: face 0 twice (./twice_0.sap and ./twice_A.sap) for twice.fd; no "
      "image written",
      "failed   ./twice_1.sap: face 0 twice (./twice_0.sap and ./twice_A.sap) for twice.fd; no "
      "image written",
      "failed   ./twice_A.sap: face 0 twice (./twice_0.sap and ./twice_A.sap) for twice.fd; no "
      "image written",
  };
  std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_FALSE(lines.empty());
  // Takes off the summary so that only the archive lines are compared. The check above is needed
  // first, as pop_back on an empty vector is undefined.
  lines.pop_back();
  EXPECT_EQ(expected, lines);
  for (const char *joined : {"Game.fd", "Disk 1 of 2.fd", "tennis.fd"}) {
    const std::string image = read_host_file(folder / joined);
    EXPECT_EQ(655360u, image.size()) << joined;
    EXPECT_TRUE(image.substr(0, 327680) == face_0 && image.substr(327680) == face_1) << joined;
  }
  EXPECT_TRUE(read_host_file(folder / "Lone_A.fd") == face_0);
  for (const char *none : {"cut.fd", "cut_0.fd", "mixed.fd", "twice.fd", "third.fd", "Game_0.fd"})
    EXPECT_FALSE(fs::exists(folder / none)) << none;
  // Nothing whose name begins with .koveltra- may remain beside the images, after failed pairs as
  // after good ones.
  for (const auto &entry : fs::directory_iterator(folder))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".koveltra-"));

  // A face named twice is one face, reported once; a face that cannot be read fails its pair,
  // not a lone image.
  put("Solo_0.sap", archive_0);
  const process_outcome again =
      run_koveltra(folder, {"-q", "--join-faces", "-o", "again", "Game_0.sap", "Game_1.sap",
                            "./Game_0.sap", "Solo_0.sap", "Solo_1.sap"});
  EXPECT_EQ(1, again.exit_code);
  EXPECT_EQ("ok       Game_0.sap + Game_1.sap -> again/Game.fd\n"
            "failed   Solo_0.sap + Solo_1.sap: Solo_1.sap: no such file; no image written\n",
            again.output.substr(0, again.output.find("summary")));
  // Lists the output folder to show that Game.fd is alone there: the unreadable partner must not
  // leave Solo_0.sap converted as a lone face.
  EXPECT_EQ(std::vector<std::string>{"Game.fd"}, [&] {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder / "again"))
      names.push_back(entry.path().filename().string());
    return names;
  }());
}

// Names that break a text line, and one that is not UTF-8, go through the JSON report and come
// back to their exact bytes in python's json; 40 bad CRCs are all listed.
TEST_F(disk_sets, json_lines_parse_and_give_back_every_name_and_crc) {
  // The report is checked by a real JSON reader, so the test is skipped, not failed, on a host
  // where python3 or its modules do not answer.
  if (std::system("python3 -c 'import json, base64' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 is not there to read the report";
  const thomson_geometry geometry{80, 256};
  std::string archive = sap_archive_of_face(geometry, make_thomson_face(geometry, some_files(2)));
  // The first two names hold the separators of the text report, ": " and " -> "; the next two need
  // escapes in a JSON string; the \xE9 byte is not valid UTF-8 by itself. All six begin as the
  // same good archive.
  const std::vector<std::string> names = {"a: b.sap",      "c -> d.sap",  "tab\there.sap",
                                          "new\nline.sap", "caf\xE9.sap", "crc.sap"};
  for (const std::string &name : names)
    put("set/" + name, archive);
  std::string damaged = archive;
  // Steps of 31 records spread the damage over tracks and sectors, the last at 39 x 31 = 1209,
  // still inside the 1280. Only one data byte of each record is changed and its stored CRC is left
  // alone, so the two no longer agree.
  for (size_t record = 0; record < 40; ++record)
    damaged[66 + (record * 31) * 262 + 4 + 9] ^= 0x11;
  put("set/crc.sap", damaged);

  const process_outcome outcome = run_koveltra(folder, {"-q", "--json", "set"});
  // Bad CRCs do not fail the run: crc.sap is reported as damaged, its image is written, and the
  // exit code stays 0.
  EXPECT_EQ(0, outcome.exit_code) << outcome.output;
  write_host_file(folder / "report.json", outcome.output);
  // Prints one plain line for each report line. Names come out in hexadecimal, so one with a line
  // feed cannot break the output, and archive_base64 is preferred where present because it holds
  // the exact bytes. The [:-1] drops the empty piece after the last line feed.
  const std::string script =
      "import json, base64, sys\n"
      "out = []\n"
      "for line in open(sys.argv[1], 'rb').read().split(b'\\n')[:-1]:\n"
      "    o = json.loads(line)\n"
      "    if o['type'] == 'summary':\n"
      "        out.append('summary %d %d %d' % (o['version'], o['converted'], o['damaged']))\n"
      "        continue\n"
      "    raw = base64.b64decode(o['archive_base64']) if 'archive_base64' in o else "
      "o['archive'].encode()\n"
      "    out.append(raw.hex() + ' ' + o['status'] + ' ' + str(len(o['bad_crc'])) + ' ' + "
      "','.join('%d.%d' % (c['track'], c['sector']) for c in o['bad_crc']) + ' ' + "
      "'|'.join(o['closing_lines']))\n"
      "print('\\n'.join(out))\n";
  write_host_file(folder / "read.py", script);
  process_request request;
  request.program = "/usr/bin/env";
  request.arguments = {"python3", (folder / "read.py").string(), (folder / "report.json").string()};
  request.folder = folder.string();
  const process_outcome read = run_process(request);
  ASSERT_EQ(0, read.exit_code) << read.errors;
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end()); // the folder's name order
  std::vector<std::string> expected;
  for (const std::string &name : sorted) {
    std::string hex;
    for (const char c : "set/" + name) {
      char two[3];
      // The cast keeps a byte such as E9 from being widened as a negative number, which would
      // print more than two digits where char is signed. The buffer holds two digits and the
      // closing zero.
      std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
      hex += two;
    }
    // With no bad CRC the script prints an empty list between two spaces, so "0 " here is followed
    // by the space that starts the closing text.
    std::string crc = "0 ";
    if (name == "crc.sap") {
      crc = "40 ";
      // Records run through sectors 1 to 16 of each track in turn. Record 31 is therefore track 1,
      // sector 16, written 1.16, and the last, 1209, is 75.10.
      for (size_t record = 0; record < 40; ++record)
        crc += (record == 0 ? "" : ",") + std::to_string(record * 31 / 16) + "." +
               std::to_string(record * 31 % 16 + 1);
    }
    expected.push_back(hex + (name == "crc.sap" ? " damaged " : " ok ") + crc +
                       " Fin de traitement OK");
  }
  // Report version 1, six converted, one damaged: the damaged archive is counted among the
  // converted ones too.
  expected.push_back("summary 1 6 1");
  EXPECT_EQ(expected, lines_of(read.output));
  // The readable field of the Latin-1 name: its bad byte as U+FFFD.
  EXPECT_NE(std::string::npos, outcome.output.find("\"archive\":\"set/caf\xEF\xBF\xBD.sap\","
                                                   "\"archive_base64\":\"c2V0L2NhZukuc2Fw\""))
      << outcome.output;
}

// --check and --dry-run leave every folder as it was, and tell the statuses a real run gives.
TEST_F(disk_sets, check_and_dry_run_write_nothing_and_foretell_the_run) {
  const thomson_geometry geometry{40, 128};
  const std::string archive =
      sap_archive_of_face(geometry, make_thomson_face(geometry, some_files(3)));
  put("in/good.sap", archive);
  // 5000 bytes hold the 66 of the heading and 36 whole records of 134, with 110 bytes of a 37th,
  // which is not counted.
  put("in/cut.sap", archive.substr(0, 5000));
  put("in/kept.sap", archive);
  put("in/kept.fd", "an old image");
  put("in/notsap.sap", "no archive at all, just some text to fill a header's length and more.");
  // These two names differ only in the extension's case and would both write in/a.fd, so both must
  // fail rather than one overwrite the other.
  put("in/a.sap", archive);
  put("in/a.SAP", archive);
  put("ro/locked.sap", archive);
  // Without write permission no image can be made beside locked.sap, while the archive can still
  // be read. Root is not held back by these bits, hence the two expected statuses at the end.
  fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = geteuid() == 0;

  const std::vector<std::string> arguments = {"-q", "--json", "-n", "in", "ro/locked.sap"};
  // Taken after the permissions are set and before any run. The two trial runs come before the
  // real one, which does change the tree.
  const auto before = tree_of(folder);
  std::vector<std::string> with_check = arguments, with_dry_run = arguments;
  with_check.push_back("--check");
  with_dry_run.push_back("--dry-run");
  const process_outcome checked = run_koveltra(folder, with_check);
  EXPECT_TRUE(before == tree_of(folder)) << "--check changed the tree";
  const process_outcome planned = run_koveltra(folder, with_dry_run);
  EXPECT_TRUE(before == tree_of(folder)) << "--dry-run changed the tree";
  // Under -o too: the folder is not made.
  std::vector<std::string> to_output = with_check;
  to_output.insert(to_output.begin(), {"-o", "new/images"});
  run_koveltra(folder, to_output);
  EXPECT_FALSE(fs::exists(folder / "new"));

  const process_outcome real = run_koveltra(folder, arguments);
  // Given back before the first check that can end the test, so that TearDown can empty the folder
  // in every case.
  fs::permissions(folder / "ro", fs::perms::owner_all);
  const std::vector<std::string> real_statuses = statuses_of(real.output, "status");
  ASSERT_EQ(7u, real_statuses.size()) << real.output;
  EXPECT_EQ(real_statuses, statuses_of(checked.output, "status")) << checked.output;
  std::vector<std::string> foretold = real_statuses;
  // A dry run says "planned" where the real run says "ok"; failed and skipped must be foretold
  // word for word. --check uses the real run's words and is compared unchanged.
  for (std::string &status : foretold)
    if (status == "ok") status = "planned";
  EXPECT_EQ(foretold, statuses_of(planned.output, "status")) << planned.output;
  EXPECT_EQ(real.exit_code, checked.exit_code);
  EXPECT_EQ(real.exit_code, planned.exit_code);
  // In name order: a.SAP, a.sap, cut, good, kept, notsap, then ro/locked.sap. kept.sap is skipped
  // because -n leaves its existing image alone.
  EXPECT_EQ((std::vector<std::string>{"failed", "failed", "failed", "ok", "skipped", "failed",
                                      root ? "ok" : "failed"}),
            real_statuses);
  EXPECT_NE(std::string::npos, checked.output.find("\"mode\":\"check\""));
  EXPECT_NE(std::string::npos, planned.output.find("\"mode\":\"dry_run\""));
  EXPECT_NE(std::string::npos, real.output.find("\"sectors\":640,"));
  EXPECT_NE(std::string::npos, checked.output.find("\"sectors\":640,"));

  // The text form of a dry run says what each archive would give.
  const process_outcome text = run_koveltra(folder, {"--dry-run", "in/good.sap", "in/cut.sap"});
  EXPECT_EQ(1, text.exit_code);
  EXPECT_EQ("convert  in/good.sap -> in/good.fd: format 2, 40 tracks of 16 sectors of 128 bytes\n"
            "failed   in/cut.sap: the archive is cut (36 of 640 sector records); no image "
            "written\n"
            "summary  2 archives: 1 to convert, 1 failed, 0 skipped; dry run, nothing converted\n",
            text.output);
}

} // namespace
