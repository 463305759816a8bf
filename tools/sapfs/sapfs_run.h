#pragma once
// The tool as a whole, over the platform layer.

#include <span>
#include <string>

/// Run the tool with the words of its command line; returns its exit code: 0, or 1 after an
/// error line on standard error. The dump of an archive that is not whole disk sides holds its
/// whole records and ends in exit code 1; every other error writes nothing on standard output
/// but what a failing write had already put there.
int run_sapfs(std::span<const std::string> words);
