// The command line of the command-line form, through getopt_long.

#include "collection/collection_options.h"

#include "collection/conversion_job.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

namespace {

const option long_options[] = {
    {"output", required_argument, nullptr, 'o'}, {"jobs", required_argument, nullptr, 'j'},
    {"no-clobber", no_argument, nullptr, 'n'},   {"strict", no_argument, nullptr, 's'},
    {"quiet", no_argument, nullptr, 'q'},        {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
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

// An unknown option, or a long one given a value it does not take ("--strict=1", where getopt
// gives the long option's letter). A word that looks like an archive gets the hint of "--".
std::string unknown_option_error(const std::vector<std::string> &words, int index,
                                 int short_option) {
  const size_t at = static_cast<size_t>(index > 0 ? index - 1 : 0);
  const std::string word = at < words.size() ? words[at] : "";
  if (word.starts_with("--") && short_option != 0)
    return word.substr(0, word.find('=')) + " takes no value";
  std::string error = "unknown option " + option_named(words, index, short_option);
  // getopt does not say which word a letter came from: any "-NAME.sap" before "--" earns it.
  for (size_t i = 1; i < words.size() && words[i] != "--"; ++i)
    if (short_option != 0 && words[i].starts_with('-') && !words[i].starts_with("--") &&
        words[i].size() > 4 && (words[i].ends_with(".sap") || words[i].ends_with(".SAP"))) {
      error += " (an archive whose name begins with - goes after --)";
      break;
    }
  return error;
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
      options.usage_error = unknown_option_error(arguments_seen, optind, optopt);
      break;
    }
  }
  for (size_t index = static_cast<size_t>(optind); index < words.size(); ++index)
    options.archives.emplace_back(argv[index]);
  if (options.usage_error.empty() && options.archives.empty() && !options.help && !options.version)
    options.usage_error = "no archive or folder given";
  return options;
}
