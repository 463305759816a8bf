// The command line of the collection form, through getopt_long.

#include "collection/collection_options.h"

#include "collection/conversion_job.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

namespace {

// Long options with no letter of their own.
enum : int { join_faces_option = 256, json_option, check_option, dry_run_option };

const option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"strict", no_argument, nullptr, 's'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"verbose", no_argument, nullptr, 'v'},
    {"recursive", no_argument, nullptr, 'r'},
    {"version", no_argument, nullptr, 'V'},
    {"join-faces", no_argument, nullptr, join_faces_option},
    {"json", no_argument, nullptr, json_option},
    {"check", no_argument, nullptr, check_option},
    {"dry-run", no_argument, nullptr, dry_run_option},
    {nullptr, 0, nullptr, 0},
};

// Gives 0 for anything but a whole number in range: "4x" leaves the x unread, "+4" is refused by
// from_chars, and "-1" is read but is below 1.
int jobs_of(std::string_view text) {
  int jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs < 1 ||
      jobs > static_cast<int>(most_jobs))
    return 0;
  return jobs;
}

// The option getopt_long stopped at: its letter, or the long word just before `index`.
std::string option_named(const std::vector<std::string> &words, int index, int short_option) {
  if (short_option != 0) return std::string("-") + static_cast<char>(short_option);
  const size_t at = static_cast<size_t>(index > 0 ? index - 1 : 0);
  return at < words.size() ? words[at].substr(0, words[at].find('=')) : "?";
}

// A word getopt_long cannot take for an option, standing for the archive it replaces.
constexpr char held_archive_mark = '\x01';

// After the first archive, words that name existing paths are archives, whatever their first
// character: each is held as a mark with its index while getopt_long reads the rest.
// `read_as_options` gets the first word left to be read as options that names a path.
std::vector<std::string> with_archives_held(const std::vector<std::string> &arguments,
                                            const path_test &names_a_path,
                                            std::string &read_as_options) {
  std::vector<std::string> words{"koveltra"};
  bool archive_seen = false, value_next = false, options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &word = arguments[i];
    const bool option_like = word.size() > 1 && word[0] == '-' && !options_ended;
    if (option_like && archive_seen && !value_next && names_a_path && names_a_path(word)) {
      words.push_back(std::string(1, held_archive_mark) + std::to_string(i));
      continue;
    }
    if (option_like && !value_next && word != "--" && read_as_options.empty() && names_a_path &&
        names_a_path(word))
      read_as_options = word;
    words.push_back(word);
    if (word == "--" && !value_next) options_ended = true;
    if (!option_like && !value_next) archive_seen = true;
    // "-o DIR" and "-j N": the next word is a value, not an archive.
    value_next = !value_next && option_like &&
                 (word == "-o" || word == "-j" || word == "--output" || word == "--jobs");
  }
  return words;
}

std::string restored(const std::string &word, const std::vector<std::string> &arguments) {
  if (word.empty() || word[0] != held_archive_mark) return word;
  return arguments[std::stoul(word.substr(1))];
}

// An unknown option, or a long one given a value it does not take ("--strict=1", where getopt
// gives the long option's letter). A word that names a file, or looks like an archive, gets
// the hint of "--".
std::string unknown_option_error(const std::vector<std::string> &words, int index, int short_option,
                                 const std::string &path_read_as_options) {
  const size_t at = static_cast<size_t>(index > 0 ? index - 1 : 0);
  const std::string word = at < words.size() ? words[at] : "";
  if (word.starts_with("--") && short_option != 0)
    return word.substr(0, word.find('=')) + " takes no value";
  std::string error = "unknown option " + option_named(words, index, short_option);
  if (!path_read_as_options.empty())
    return error + " (" + path_read_as_options +
           " is a file: put -- before the archives, as in koveltra -- " + path_read_as_options +
           ")";
  // getopt does not say which word a letter came from: any "-NAME.sap" before "--" earns it,
  // but for the folder or count of "-o" and "-j".
  const auto is_value = [&](size_t i) {
    return words[i - 1] == "-o" || words[i - 1] == "-j" || words[i - 1] == "--output" ||
           words[i - 1] == "--jobs";
  };
  for (size_t i = 1; i < words.size() && words[i] != "--"; ++i)
    if (short_option != 0 && !is_value(i) && words[i].starts_with('-') &&
        !words[i].starts_with("--") && words[i].size() > 4 &&
        (words[i].ends_with(".sap") || words[i].ends_with(".SAP"))) {
      error += " (an archive whose name begins with - goes after --)";
      break;
    }
  return error;
}

} // namespace

collection_options parse_collection_options(const std::vector<std::string> &arguments,
                                            const path_test &names_a_path) {
  collection_options options;
  std::string path_read_as_options;
  std::vector<std::string> words =
      with_archives_held(arguments, names_a_path, path_read_as_options);
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::vector<std::string> arguments_seen = words; // getopt_long reorders argv
  const int argc = static_cast<int>(words.size());
  optind = 0; // glibc: start afresh
  opterr = 0;
  for (;;) {
    const int got = getopt_long(argc, argv.data(), ":o:j:nrqvhV", long_options, nullptr);
    if (got == -1) break;
    // The first error is the one to tell: the letters after an unknown one ("-x.sap") mean
    // nothing, and an "h" among them is no request for help.
    if (!options.usage_error.empty()) continue;
    switch (got) {
    case 'o':
      options.output_folder = optarg;
      if (options.output_folder.empty()) options.usage_error = "-o needs a folder";
      break;
    case 'j':
      options.jobs = jobs_of(optarg);
      if (options.jobs == 0)
        options.usage_error = "-j needs a number of jobs from 1 to " + std::to_string(most_jobs) +
                              ", not '" + optarg + "'";
      break;
    case 'n':
      options.no_clobber = true;
      break;
    case 's':
      options.strict = true;
      break;
    case 'q':
      options.quiet = true;
      break;
    case 'r':
      options.recursive = true;
      break;
    case 'v':
      options.verbose = true;
      break;
    case join_faces_option:
      options.join_faces = true;
      break;
    case json_option:
      options.json = true;
      break;
    case check_option:
      options.check = true;
      break;
    case dry_run_option:
      options.dry_run = true;
      break;
    case 'h':
      options.help = true;
      break;
    case 'V':
      options.version = true;
      break;
    case ':':
      options.usage_error = option_named(arguments_seen, optind, optopt) + " needs a value";
      break;
    default:
      options.usage_error =
          unknown_option_error(arguments_seen, optind, optopt, path_read_as_options);
      break;
    }
  }
  for (size_t index = static_cast<size_t>(optind); index < words.size(); ++index)
    options.archives.push_back(restored(argv[index], arguments));
  if (options.usage_error.empty() && options.archives.empty() && !options.help && !options.version)
    options.usage_error = "no archive or folder given";
  if (options.usage_error.empty() && options.check && options.dry_run)
    options.usage_error = "--check and --dry-run do not go together (--check converts, "
                          "--dry-run does not)";
  return options;
}
