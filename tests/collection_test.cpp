// The collection form's parts that touch nothing: its options, image names, how a
// dialogue's outcome reads, the report's names, the progress bar and the collection run's list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collection/archive_list.h"
#include "collection/collection_options.h"
#include "collection/dialogue_outcome.h"
#include "collection/image_names.h"
#include "collection/job_fit.h"
#include "collection/progress_bar.h"
#include "collection/report_lines.h"
#include "conversion/dialogue_contract.h"
#include "tools/command_com/interpreter_messages.h"
#include "tools/common/message_form.h"
#include "tools/sapfs/sapfs_messages.h"

namespace {

// Every entry comes back from the collection run's list as it went in, whether held small or whole,
// and one that was replaced comes back replaced.
TEST(archive_list, entries_come_back_as_they_went_in) {
  // One set of facts serves all the plain entries. Device, inode, size and the writable flag get
  // values of their own here, so a field lost on the way through the list shows up in the
  // comparison.
  path_facts file;
  file.kind = path_kind::file;
  file.device = 7;
  file.inode = 1234567;
  file.size_bytes = 327680;
  file.writable = true;
  // These six paths differ in what a compact form has to rebuild: a folder or none, an upper-case
  // extension, a byte outside ASCII, an output folder, and a leading "./" that must not be tidied
  // away.
  std::vector<archive_entry> entries = {
      plain_archive_entry("set/a.sap", "", file),
      plain_archive_entry("set/b.sap", "", file),
      plain_archive_entry("b.SAP", "", file),
      plain_archive_entry("set/caf\xE9.sap", "out", file),
      plain_archive_entry("set/sub/c.sap", "out/sub", file),
      plain_archive_entry("./d.sap", "", file),
  };
  // Set on an entry that must still be held small: the count of wholes below stays at 4, so this
  // flag has to fit in the small form too.
  entries[4].make_output_folder = true;
  // A broken link has a target but none of the file's facts, so it cannot share the small form of
  // the plain entries.
  path_facts missing;
  missing.broken_link = true;
  missing.link_target = "gone.sap";
  entries.push_back(plain_archive_entry("lost.sap", "", missing));
  archive_entry refused = plain_archive_entry("set/e.sap", "", file);
  // An entry can go in already judged. The reason must survive as well as the flag, since the
  // comparison reads both.
  refused.decided = true;
  refused.outcome = plain_outcome(archive_status::failed, "a folder, not a SAP archive");
  entries.push_back(refused);
  // Two archive files joined as one entry. The second face gets 1000 bytes, unlike the first, so
  // that the byte total further down can only come out right if both faces are counted.
  archive_entry pair = plain_archive_entry("g_0.sap", "", file);
  pair.joined = true;
  pair.face_1_path = pair.face_1_given = "g_1.sap";
  pair.face_1_facts = file;
  pair.face_1_facts.size_bytes = 1000;
  pair.shown += " + g_1.sap";
  entries.push_back(pair);
  archive_entry named = plain_archive_entry("h.sap", "", file);
  named.given = "./h.sap"; // the path as given differs from the one used
  entries.push_back(named);

  archive_list list;
  // Ten entries follow a reservation made with 2 and 20, and all ten must be held, so the first
  // figure must not act as a cap.
  reserve_archives(list, 2, 20);
  for (const archive_entry &entry : entries)
    add_archive(list, entry);
  ASSERT_EQ(entries.size(), list.items.size());
  EXPECT_EQ(4u, list.wholes.size()); // the broken link, the refused, the pair, the renamed
  // Entries are compared field by field, through the value that archive_at hands back. A field
  // added to archive_entry is covered by this test only once it is named here.
  const auto same = [](const archive_entry &one, const archive_entry &other) {
    return one.shown == other.shown && one.path == other.path &&
           one.output_folder == other.output_folder && one.image_name == other.image_name &&
           one.image_shown == other.image_shown && one.given == other.given &&
           one.image_given == other.image_given &&
           one.make_output_folder == other.make_output_folder &&
           one.facts.kind == other.facts.kind && one.facts.device == other.facts.device &&
           one.facts.inode == other.facts.inode && one.facts.size_bytes == other.facts.size_bytes &&
           one.facts.writable == other.facts.writable &&
           one.facts.link_target == other.facts.link_target && one.joined == other.joined &&
           one.face_1_path == other.face_1_path && one.decided == other.decided &&
           one.outcome.reason == other.outcome.reason;
  };
  // The decided flag is read twice, from the rebuilt entry and by archive_decided, because the two
  // ways must agree for small and whole entries alike.
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_TRUE(same(entries[i], archive_at(list, i))) << entries[i].given;
    EXPECT_EQ(entries[i].decided, archive_decided(list, i)) << entries[i].given;
  }
  // Index 8 is the joined pair: six plain entries, the broken link and the refused one come before
  // it. Its bytes are those of both faces, 327680 + 1000 = 328680.
  EXPECT_EQ(327680 + 1000, archive_bytes(list, 8));

  // Entry 1 went in small and undecided, and is now replaced by a decided one with a reason.
  // Reading entry 2 afterwards shows that the replacement leaves its neighbour alone.
  archive_entry decided = entries[1];
  decided.decided = true;
  decided.outcome = plain_outcome(archive_status::skipped, "the same archive as set/a.sap");
  put_archive(list, 1, decided);
  EXPECT_TRUE(same(decided, archive_at(list, 1)));
  EXPECT_TRUE(archive_decided(list, 1));
  EXPECT_TRUE(same(entries[2], archive_at(list, 2)));

  // One flag per entry, nonzero for those to drop. Without 0 and 3 the rest close up in order: old
  // 1 becomes 0, old 2 becomes 1, old 4 becomes 2, and old 9, the renamed one, becomes 7. The
  // replaced entry must move with its new contents.
  std::vector<char> gone(entries.size(), 0);
  gone[0] = gone[3] = 1;
  keep_archives(list, gone);
  // An ASSERT, because the indexes below are valid only if exactly two entries went.
  ASSERT_EQ(entries.size() - 2, list.items.size());
  EXPECT_TRUE(same(decided, archive_at(list, 0)));
  EXPECT_TRUE(same(entries[4], archive_at(list, 2)));
  EXPECT_TRUE(same(named, archive_at(list, list.items.size() - 1)));
}

// The jobs at once under the limits on open files and memory, and the line that says so.
TEST(job_fit, fewer_jobs_under_the_limits_told_once) {
  constexpr long long mib = 1024 * 1024;
  // Inputs first, then what fit_jobs must answer. A memory of -1 holds nothing back, while 0 is a
  // real limit that cuts 15 jobs to 1. Workers may outnumber jobs, 8 for 4 in the first row, but
  // equal them in the rows where a limit cut the jobs.
  struct row {
    size_t asked, archives;
    long descriptors;
    long long memory;
    size_t jobs, workers;
    // Stays empty unless a limit lowered the number: 4 jobs asked for 3 archives become 3 without
    // a word, while 15 jobs cut to 3 by 40 descriptors are told, with the limit's figure.
    std::string told;
  } rows[] = {
      {4, 40, 1024, -1, 4, 8, ""},
      {4, 3, 1024, -1, 3, 3, ""}, // no more jobs than archives
      {15, 40, 40, -1, 3, 3,
       "koveltra: 3 jobs at once, not 15: the limit on open files "
       "(ulimit -n 40) allows no more\n"},
      {4, 40, 24, -1, 1, 1,
       "koveltra: 1 job at once, not 4: the limit on open files "
       "(ulimit -n 24) allows no more\n"},
      {4, 40, 5, -1, 1, 1,
       "koveltra: 1 job at once, not 4: the limit on open files "
       "(ulimit -n 5) allows no more\n"},
      {2, 40, 24, -1, 1, 1,
       "koveltra: 1 job at once, not 2: the limit on open files "
       "(ulimit -n 24) allows no more\n"},
      {15, 40, 1024, 24 * mib, 4, 4,
       "koveltra: 4 jobs at once, not 15: the memory limit (ulimit -v) allows no more\n"},
      {15, 40, 1024, 0, 1, 1,
       "koveltra: 1 job at once, not 15: the memory limit (ulimit -v) allows no more\n"},
      {1, 1, 5, 0, 1, 1, ""}, // one job is always tried: its failure says why
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::to_string(r.asked) + " jobs, " + std::to_string(r.descriptors) + " fds");
    // The result never drops to no jobs in these rows: even 5 descriptors or no memory at all
    // leave one job and one worker.
    const job_fit fit = fit_jobs(r.asked, r.archives, r.descriptors, r.memory);
    EXPECT_EQ(r.jobs, fit.jobs);
    EXPECT_EQ(r.workers, fit.workers);
    EXPECT_EQ(r.told, fit.told);
  }
  // This shortage is met when threads are started, not when the limits are read, so its line comes
  // from a function of its own, which takes the number reached and the number asked.
  EXPECT_EQ("koveltra: 2 jobs at once, not 8: no more threads could be started\n",
            fewer_threads_told(2, 8));
}

TEST(collection_options, table) {
  // The words as the shell would pass them, then the whole parse result. Rows with an error still
  // list the archives found, so an error does not empty the result.
  struct row {
    std::vector<std::string> words;
    std::vector<std::string> archives;
    std::string output;
    int jobs;
    bool no_clobber, strict, quiet;
    std::string error;
  };
  // Values may stand apart, be joined to a short option ("-j8", "-oout") or follow "=" after a
  // long one, and "-nq" sets two flags at once. After "--" even "--strict" is an archive. Jobs
  // stay 0 when none are given and when the number is refused, so 0 means no choice was made. An
  // error uses the short name, as "--output" with an empty value is told as "-o", and an unknown
  // long option is named without its "=1".
  const std::vector<row> rows = {
      {{"a.sap", "-j", "4", "b"}, {"a.sap", "b"}, "", 4, false, false, false, ""},
      {{"-j8", "-o", "out", "a"}, {"a"}, "out", 8, false, false, false, ""},
      {{"--jobs=2", "--output=o", "-nq", "--strict", "a"}, {"a"}, "o", 2, true, true, true, ""},
      {{"--no-clobber", "--quiet", "-oout", "a"}, {"a"}, "out", 0, true, false, true, ""},
      {{"a.sap", "-v", "--verbose"}, {"a.sap"}, "", 0, false, false, false, ""},
      {{"--", "-x.sap", "--strict"}, {"-x.sap", "--strict"}, "", 0, false, false, false, ""},
      {{"-j", "0", "a"},
       {"a"},
       "",
       0,
       false,
       false,
       false,
       "-j needs a number of jobs from 1 to 1024, not '0'"},
      {{"-j", "4x", "a"},
       {"a"},
       "",
       0,
       false,
       false,
       false,
       "-j needs a number of jobs from 1 to 1024, not '4x'"},
      {{"a", "-o"}, {"a"}, "", 0, false, false, false, "-o needs a value"},
      {{"--output", "", "a"}, {"a"}, "", 0, false, false, false, "-o needs a folder"},
      {{"-z", "a"}, {"a"}, "", 0, false, false, false, "unknown option -z"},
      {{"--zap=1", "a"}, {"a"}, "", 0, false, false, false, "unknown option --zap"},
      {{"-n"}, {}, "", 0, true, false, false, "no archive or folder given"},
  };
  for (const row &r : rows) {
    // The trace is the row's first word, so a row needs at least one word.
    SCOPED_TRACE(r.words.front());
    const collection_options got = parse_collection_options(r.words);
    EXPECT_EQ(r.archives, got.archives);
    EXPECT_EQ(r.output, got.output_folder);
    EXPECT_EQ(r.jobs, got.jobs);
    EXPECT_EQ(r.no_clobber, got.no_clobber);
    EXPECT_EQ(r.strict, got.strict);
    EXPECT_EQ(r.quiet, got.quiet);
    EXPECT_EQ(r.error, got.usage_error);
  }
  // Past the first archive a word naming a file is an archive, "-" or not; before it, an
  // unknown option that is a file's name is told with the hint of "--".
  const path_test files = [](const std::string &word) { return word.ends_with(".sap"); };
  // Traced: "-j 2" is an option, "a.sap" the first archive, and "-m.sap" then an archive because
  // the test knows it as a file. "-q" is no file and stays an option. "-n.sap" is a file too, but
  // "-o" has already claimed the next word as its value. "-z" is neither file nor option, hence
  // the error.
  const collection_options globbed =
      parse_collection_options({"-j", "2", "a.sap", "-m.sap", "-q", "-o", "-n.sap", "-z"}, files);
  EXPECT_EQ((std::vector<std::string>{"a.sap", "-m.sap"}), globbed.archives);
  EXPECT_EQ("-n.sap", globbed.output_folder);
  EXPECT_TRUE(globbed.quiet);
  EXPECT_EQ("unknown option -z", globbed.usage_error);
  // The same word in first place is read as the option "-m", since no archive has come yet. The
  // hint spells out the file's name so that the user can repeat the command with "--".
  EXPECT_EQ("unknown option -m (-m.sap is a file: put -- before the archives, as in koveltra -- "
            "-m.sap)",
            parse_collection_options({"-m.sap", "a.sap"}, files).usage_error);
  // Only the order differs from the call above, and with an archive in front there is no error.
  EXPECT_EQ((std::vector<std::string>{"a.sap", "-m.sap"}),
            parse_collection_options({"a.sap", "-m.sap"}, files).archives);
  EXPECT_TRUE(parse_collection_options({"-r", "a"}).recursive);
  EXPECT_TRUE(parse_collection_options({"a", "--recursive"}).recursive);
  EXPECT_FALSE(parse_collection_options({"a"}).recursive);
  EXPECT_TRUE(parse_collection_options({"a", "--help"}).help);
  EXPECT_TRUE(parse_collection_options({"-V"}).version);
  // Asking for the version needs no archive, unlike "-n" alone in the table, which ends in "no
  // archive or folder given".
  EXPECT_EQ("", parse_collection_options({"-V"}).usage_error);
}

// Option errors name the option the user wrote, the first one, and an error is no help.
TEST(collection_options, errors_name_the_option_written) {
  // No file test is passed here, so the parser cannot know whether "-x.sap" exists. The hint then
  // speaks of archives in general instead of quoting a command.
  struct row {
    std::vector<std::string> words;
    std::string error;
  } rows[] = {
      {{"-x.sap"}, "unknown option -x (an archive whose name begins with - goes after --)"},
      {{"-dash.sap"}, "unknown option -d (an archive whose name begins with - goes after --)"},
      {{"--strict=1", "a"}, "--strict takes no value"},
      {{"--quiet=yes", "a"}, "--quiet takes no value"},
      {{"-zh", "a"}, "unknown option -z"},
      {{"a", "-j"}, "-j needs a value"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.words.front());
    const collection_options got = parse_collection_options(r.words);
    EXPECT_EQ(r.error, got.usage_error);
    // The row "-zh" is the one that matters: the "h" after the unknown "z" must not turn the
    // mistake into a request for help.
    EXPECT_FALSE(got.help);
  }
}

TEST(image_names, table) {
  struct row {
    std::string archive, image;
    bool sap;
  };
  // Only the last extension counts, and its case does not: "x.sap.bak" becomes "x.sap.fd" and is
  // no SAP name. Another extension is replaced as well, "game.dsk" giving "game.fd". In ".sap"
  // nothing stands before the dot, so it is a whole name, and ".fd" is added to it.
  const std::vector<row> rows = {
      {"Goldorak (1985).SAP", "Goldorak (1985).fd", true},
      {"g.o.sap", "g.o.fd", true},
      {"game", "game.fd", false},
      {"game.dsk", "game.fd", false},
      {".sap", ".sap.fd", false},
      {"x.Sap", "x.fd", true},
      {"x.sap.bak", "x.sap.fd", false},
  };
  for (const row &r : rows) {
    EXPECT_EQ(r.image, image_name_of(r.archive)) << r.archive;
    EXPECT_EQ(r.sap, has_sap_extension(r.archive)) << r.archive;
  }
  // The folder part keeps its slash, so folder and name put together give the path again, and a
  // bare name has an empty folder. path_in_folder adds a slash only where the folder does not end
  // in one.
  EXPECT_EQ("b.sap", name_in_path("a/b.sap"));
  EXPECT_EQ("a/", folder_of_path("a/b.sap"));
  EXPECT_EQ("", folder_of_path("b.sap"));
  EXPECT_EQ("games/x.sap", path_in_folder("games", "x.sap"));
  EXPECT_EQ("games/x.sap", path_in_folder("games/", "x.sap"));
}

// The dialogue's outcome in plain words; what it said last is kept beside them, never in them.
TEST(dialogue_outcome, table) {
  // The facts are given in order: exit code, signal, the closing or report lines, the messages of
  // the tool or interpreter, the archive's format, and whether the disk was found full. An exit
  // code of -1 goes with a signal.
  struct row {
    dialogue_facts facts;
    archive_status status;
    std::string detail;
  };
  // Each line as the tool, the interpreter and the dialogue write it, from their own tables.
  const auto tool = [](sapfs_message message, std::initializer_list<std::string_view> fields) {
    // The tool's lines end in CR LF, while the dialogue's lines built below end in LF alone. The
    // judge has to read both endings.
    return filled_message(sapfs_message_form(message), fields) + "\r\n";
  };
  const auto good = std::string(dialogue::good_closing_line) + "\n";
  const auto error_line = [](long long number) {
    return dialogue::error_closing_line(number) + "\n";
  };
  const auto report = [](dialogue::reported_error error, uint16_t offset) {
    return dialogue::report_line_of(error, offset) + "\n";
  };
  using dialogue::reported_error;
  const std::string crc = tool(sapfs_message::bad_crc, {"2", "6"});
  const auto holds = [&](const char *track, const char *sector, const char *held_track,
                         const char *held_sector) {
    return tool(sapfs_message::out_of_place, {track, sector, held_track, held_sector});
  };
  // This text is itself a field of the message for a cut archive. The row that uses it expects
  // only the 639 of 1,280 records in the detail, not the 100 bytes.
  const std::string cut_bytes =
      filled_message(sapfs_message_form(sapfs_message::not_whole_sides_cut_bytes), {"100"});
  // On its own this message only says that the dump failed. Two rows use it: with the disk found
  // full the detail blames the disk, without that it says that the tool could not write its dump.
  const std::string not_written = tool(sapfs_message::dump_not_written, {});
  const std::string disk_full = tool(sapfs_message::dump_disk_full, {});
  // The same closing report can have several causes, and the tool's message decides between them:
  // "input past end" means a full disk, a file size limit or, with no message, a dump that ends
  // inside a sector. The detail has a fixed order, padding, then misplaced ids, then bad CRCs,
  // though the long row feeds them mixed. It lists four of its five ids before "...", and names
  // the held track only where that differs.
  const std::vector<row> rows = {
      {{0, 0, good, "", 1, false}, archive_status::ok, ""},
      {{0, 0, good, crc, 1, false},
       archive_status::damaged,
       "bad CRC in 1 sector (track 2 sector 6)"},
      {{0, 0, good, tool(sapfs_message::padding_ignored, {"1"}), 1, false},
       archive_status::ok,
       "1 byte after the last side ignored"},
      {{0, 0, good,
        holds("0", "2", "0", "9") + holds("0", "3", "0", "2") + holds("1", "1", "7", "1") + crc +
            holds("1", "2", "1", "3") + holds("1", "3", "1", "4") +
            tool(sapfs_message::padding_ignored, {"100"}),
        1, false},
       archive_status::damaged,
       "100 bytes after the last side ignored; 5 sector ids differ from their places (track 0 "
       "sector 2 holds sector 9, track 0 sector 3 holds sector 2, track 1 sector 1 holds track 7 "
       "sector 1, track 1 sector 2 holds sector 3, ...); bad CRC in 1 sector (track 2 sector 6)"},
      {{1, 0, error_line(13420),
        tool(sapfs_message::not_whole_sides, {"DISK.sap", "639", cut_bytes, "1280"}), 1, false},
       archive_status::failed,
       "the archive is cut (639 of 1,280 sector records); no image written"},
      {{1, 0, error_line(1), tool(sapfs_message::not_a_sap_archive, {"DISK.sap"}), 1, false},
       archive_status::failed,
       "not a SAP archive; no image written"},
      {{1, 0, error_line(22), "", 2, false},
       archive_status::failed,
       "the dump of a format-2 archive (128-byte sectors) did not read as sector blocks; no image "
       "written"},
      {{1, 0, error_line(22), "", 1, false},
       archive_status::failed,
       "the SAP tool's dump did not read as sector blocks; no image written"},
      // A closing line that a failure at the close follows: the last line tells.
      {{2, 0, good + report(reported_error::disk_full, 0x021B), "", 1, false},
       archive_status::failed,
       "the disk is full; no image written"},
      {{2, 0, report(reported_error::input_past_end, 0x00D1), not_written, 1, true},
       archive_status::failed,
       "the disk is full; no image written"},
      {{1, 0, error_line(9), not_written, 1, false},
       archive_status::failed,
       "the SAP tool could not write its dump; no image written"},
      // The tool's own word for why its dump stopped short, with room on the disk again after
      // the run (another job's folder gone meanwhile, a quota): that cause alone.
      {{2, 0, report(reported_error::input_past_end, 0x0134), disk_full, 1, false},
       archive_status::failed,
       "the disk is full; no image written"},
      {{1, 0, error_line(9), disk_full, 1, false},
       archive_status::failed,
       "the disk is full; no image written"},
      {{2, 0, report(reported_error::input_past_end, 0x0134),
        tool(sapfs_message::dump_at_size_limit, {}), 1, false},
       archive_status::failed,
       "the file size limit (ulimit -f) is too low for its dump; no image written"},
      {{2, 0, report(reported_error::input_past_end, 0x00D1), "", 1, false},
       archive_status::failed,
       "the dump ends inside a sector; no image written"},
      {{2, 0, report(reported_error::permission_denied, 0x009B), "", 1, false},
       archive_status::failed,
       "the working folder refused a file (" +
           std::string(dialogue::read_report_line(
                           dialogue::report_line_of(reported_error::permission_denied, 0x009B))
                           ->message) +
           "); no image written"},
      {{1, 0, error_line(1),
        filled_message(interpreter_message_form(interpreter_message::bad_command), {}) + "\r\n", 1,
        false},
       archive_status::failed,
       "the SAP tool sapfs.exe was not found; no image written"},
      {{-1, 9, "", "", 1, false},
       archive_status::failed,
       "the conversion was ended by signal 9; no image written"},
      {{0, 0, "", "", 1, false},
       archive_status::failed,
       "the conversion ended without a closing line (exit code 0); no image written"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.facts.outcome_lines);
    const archive_outcome got = judge_dialogue(r.facts);
    EXPECT_EQ(r.status, got.status);
    // With false the dialogue's own closing line stays out of the detail; the checks after the
    // loop ask for it with true.
    EXPECT_EQ(r.detail, outcome_detail(got, false));
  }
  // Rows are picked by position: 4 is the cut archive, and 3, used below, is the one with five
  // misplaced ids. A row inserted before them moves both numbers.
  const archive_outcome cut = judge_dialogue(rows[4].facts);
  EXPECT_EQ(dialogue::error_closing_line(13420), cut.closing_line);
  EXPECT_EQ("the archive is cut (639 of 1,280 sector records); no image written (the dialogue "
            "said: " +
                dialogue::error_closing_line(13420) + ")",
            outcome_detail(cut, true));
  const archive_outcome odd = judge_dialogue(rows[3].facts);
  EXPECT_EQ(100, odd.padding_bytes);
  // The counts are asserted first, because the next lines index into the lists. Entry 2 is track 1
  // sector 1, the one that holds an id of track 7.
  ASSERT_EQ(5u, odd.misplaced.size());
  EXPECT_EQ(7, odd.misplaced[2].held.track);
  ASSERT_EQ(1u, odd.bad_crcs.size());
  EXPECT_EQ(6, odd.bad_crcs[0].sector);

  // Built by hand to pass the limit of the CRC list: of ten sectors eight are named and "..."
  // stands for the rest, while the count in front still says 10.
  archive_outcome many;
  many.status = archive_status::damaged;
  for (int sector = 1; sector <= 10; ++sector)
    many.bad_crcs.push_back({0, sector});
  EXPECT_EQ("bad CRC in 10 sectors (track 0 sector 1, track 0 sector 2, track 0 sector 3, track 0 "
            "sector 4, track 0 sector 5, track 0 sector 6, track 0 sector 7, track 0 sector 8, "
            "...)",
            outcome_detail(many, false));
  EXPECT_EQ("1,234,567", with_thousands(1234567));
  EXPECT_EQ("999", with_thousands(999));
}

TEST(report_lines, names_and_lines) {
  EXPECT_EQ("\xC3\xA9t\xC3\xA9 (1985).sap", shown_name("\xC3\xA9t\xC3\xA9 (1985).sap"));
  // What cannot be shown becomes a two-digit hexadecimal escape, and a backslash is doubled so
  // that a real one is not taken for an escape. The byte E9 would open a three-byte UTF-8
  // sequence, but C3 cannot continue it, so both are escaped one by one.
  EXPECT_EQ("a\\x0Ab\\\\c\\xE9\\xC3", shown_name("a\nb\\c\xE9\xC3"));
  EXPECT_EQ("\\xED\\xA0\\x80", shown_name("\xED\xA0\x80")); // a UTF-16 surrogate
  // The status word is padded to nine columns, which lines the names up. Only a converted archive
  // shows its image's name, and only a failed one adds "no image written", not a skipped one.
  EXPECT_EQ("ok       a.sap -> a.fd\n",
            report_line(plain_outcome(archive_status::ok, ""), "a.sap", "a.fd", false));
  EXPECT_EQ("failed   a.sap: why; no image written\n",
            report_line(plain_outcome(archive_status::failed, "why"), "a.sap", "a.fd", false));
  EXPECT_EQ("skipped  a.sap: why\n",
            report_line(plain_outcome(archive_status::skipped, "why"), "a.sap", "a.fd", true));
  // The damaged are part of the converted, so the total is 1,000 + 150 + 50 = 1,200 and the 3 are
  // not added again. The time comes in milliseconds: 2500 reads as 2.50 s.
  EXPECT_EQ("summary  1,200 archives: 1,000 converted (3 damaged), 150 failed, 50 skipped in "
            "2.50 s; stopped by SIGINT\n",
            summary_line({1000, 3, 150, 50}, 2500, "SIGINT"));
}

// At every width the bar is whole fields: the archives first, then the time left, the rate,
// the sectors and the cells, each left out whole where it does not fit.
TEST(progress_bar, fits_the_terminal_with_whole_fields) {
  // 37 archives and a half of 200 in 2 s: 162.5 to go at that pace, 8.8 s.
  const progress_counts counts{37, 200, 47360 + 640, 640, 2000};
  // The sectors are 47,360 for 37 archives, 1,280 each, plus 640 of the next, which is the half
  // archive. 48,000 sectors in 2 s give 24,000 a second, and 2 s × 162.5 / 37.5 is about 8.7 s,
  // shown as 0:09.
  const std::string bar = "\r37/200 archives  48,000 sectors  24,000 sectors/s  0:09 left";
  struct row {
    int columns;
    std::string text;
  };
  // The widths come in pairs around each limit. The full text takes 60 columns and needs 61,
  // because the last column stays free: at 60 the sectors go, at 44 the rate, at 26 the time left,
  // and at 15 even the archives.
  const std::vector<row> rows = {
      {200, ""}, // checked below
      {62, bar},
      {61, bar},
      {60, "\r37/200 archives  24,000 sectors/s  0:09 left"},
      {45, "\r37/200 archives  24,000 sectors/s  0:09 left"},
      {44, "\r37/200 archives  0:09 left"},
      {27, "\r37/200 archives  0:09 left"},
      {26, "\r37/200 archives"},
      {16, "\r37/200 archives"},
      {15, "\r"},
      {1, "\r"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.columns);
    const std::string got = progress_bar_text(counts, r.columns);
    // ESC [ K clears what a longer earlier bar left on the line, and the final CR takes the cursor
    // back to its start. Those four characters are cut off below, which needs this check to have
    // passed.
    ASSERT_TRUE(got.ends_with("\x1b[K\r"));
    const std::string shown = got.substr(0, got.size() - 4);
    EXPECT_LE(shown.size(), static_cast<size_t>(std::max(r.columns, 1))); // CR is no column
    // Only here is there room for cells, and they stretch until the text with its leading CR is
    // 200 long. Both "#" and "." must appear, as the run is partly done.
    if (r.columns == 200) {
      EXPECT_TRUE(shown.starts_with(bar + "  [###")) << shown;
      EXPECT_TRUE(shown.ends_with(".]")) << shown;
      EXPECT_EQ(200u, shown.size());
    } else {
      EXPECT_EQ(r.text, shown);
    }
  }
  // Nothing done in no time: the rate must read 0 without a division by zero, and no time left can
  // be given. The fields, the brackets and 39 empty cells make 79 columns of the 80.
  const std::string start = progress_bar_text({0, 5, 0, 0, 0}, 80);
  EXPECT_TRUE(start.starts_with("\r0/5 archives  0 sectors  0 sectors/s  [" + std::string(39, '.') +
                                "]\x1b[K\r"))
      << start;
  // One archive of four took 3,723 s, so three more need 11,169 s, which is 3 h 6 min 9 s. From an
  // hour on the time has three parts.
  EXPECT_NE(std::string::npos, progress_bar_text({1, 4, 0, 0, 3723000}, 80).find("3:06:09 left"));
}

} // namespace
