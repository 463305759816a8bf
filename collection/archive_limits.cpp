// The words of an archive refused for its size.

#include "collection/archive_limits.h"

#include "collection/dialogue_outcome.h"

// Both texts are sentence fragments with no final period or line break, their byte counts passed
// through with_thousands; neither function compares sizes, so the caller decides when a refusal
// applies.
std::string too_large_detail(long long size_bytes) {
  return "too large for a SAP archive (" + with_thousands(size_bytes) +
         " bytes; the largest the tool reads is " + with_thousands(largest_archive_bytes) + ")";
}

std::string file_size_limit_detail(long long limit_bytes, long long dump_bytes) {
  return "the file size limit (ulimit -f) of " + with_thousands(limit_bytes) +
         " bytes is too low for its dump of at least " + with_thousands(dump_bytes) + " bytes";
}
