#pragma once
// The tool as a whole, over the platform layer.

#include <span>
#include <string>

/// Run the tool with the words of its command line; returns its exit code (0, or 1 after a
/// usage or error line on standard error, with nothing on standard output).
int run_sapfs(std::span<const std::string> words);
