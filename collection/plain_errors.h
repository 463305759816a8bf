#pragma once
// Host errors in the words a user acts on: the limits named where one was met (pure).

#include <string>

/// "too many open files (the limit, ulimit -n, is too low)" for EMFILE, strerror's words else.
std::string plain_error(int error);
