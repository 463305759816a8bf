// Host errors in plain words.

#include "collection/plain_errors.h"

#include <cerrno>
#include <cstring>

// A host error in the words a user acts on: the limits named where one was met.
std::string plain_error(int error) {
  switch (error) {
  case EMFILE:
    return "too many open files (the limit, ulimit -n, is too low)";
  case ENFILE:
    return "the system has too many open files";
  case ENOMEM:
    return "not enough memory";
  case EAGAIN:
    return "no more processes or memory could be had (ulimit -u or -v)";
  case EFBIG:
    return "the file size limit (ulimit -f) was met";
  default:
    return std::strerror(error);
  }
}
