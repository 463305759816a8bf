#pragma once
// The key wait.

#include <string>

/// Wait for one key and give it as a one-byte string; an exhausted redirected standard input
/// ends the program.
std::string wait_key();
