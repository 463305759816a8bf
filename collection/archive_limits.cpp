// The words of an archive refused for its size.

#include "collection/archive_limits.h"

std::string too_large_detail(long long size_bytes) {
  return "too large for a SAP archive (" + std::to_string(size_bytes) +
         " bytes; the largest the tool reads is " + std::to_string(largest_archive_bytes) + ")";
}

std::string file_size_limit_detail(long long limit_bytes, long long dump_bytes) {
  return "the file size limit (ulimit -f) of " + std::to_string(limit_bytes) +
         " bytes is too low for its dump of at least " + std::to_string(dump_bytes) + " bytes";
}
