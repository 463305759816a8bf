// The command line of the command-line form, through getopt_long.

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
    {"version", no_argument, nullptr, 'V'},
    {"join-faces", no_argument, nullptr, join_faces_option},
    {"json", no_argument, nullptr, json_option},
    {"check", no_argument, nullptr, check_option},
    {"dry-run", no_argument, nullptr, dry_run_option},
    {nullptr, 0, nullptr, 0},
};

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

} // namespace

collection_options parse_collection_options(const std::vector<std::string> &arguments) {
  collection_options options;
  std::vector<std::string> words{"koveltra"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::vector<std::string> arguments_seen = words; // getopt_long reorders argv
  const int argc = static_cast<int>(words.size());
  optind = 0; // glibc: start afresh
  opterr = 0;
  for (;;) {
    const int got = getopt_long(argc, argv.data(), ":o:j:nqhV", long_options, nullptr);
    if (got == -1) break;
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
      options.usage_error = "unknown option " + option_named(arguments_seen, optind, optopt);
      break;
    }
  }
  for (size_t index = static_cast<size_t>(optind); index < words.size(); ++index)
    options.archives.emplace_back(argv[index]);
  if (options.usage_error.empty() && options.archives.empty() && !options.help && !options.version)
    options.usage_error = "no archive or folder given";
  if (options.usage_error.empty() && options.check && options.dry_run)
    options.usage_error = "--check and --dry-run do not go together (--check converts, "
                          "--dry-run does not)";
  return options;
}
