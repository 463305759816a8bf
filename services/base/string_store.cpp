// The string store's accounting. The strings live in the program's one 64 KiB data segment
// together with its other data and its stack; 48 KiB of it holds strings. That is room for one
// string of the longest length (32,766 bytes) beside the short strings of a run (the current
// dump line, the sector buffer, the archive name), but not for two long dump lines at once: the
// line being read while a long current line is still alive gives "Out of string space".

#include "services/base/string_store.h"

#include <cstdint>

#include "platform/dos.h"
#include "services/base/error_codes.h"
#include "services/base/program_stop.h"

namespace {

constexpr size_t capacity_bytes = 48 * 1024;

size_t claimed_bytes = 0;

} // namespace

bool set_up_string_store() {
  claimed_bytes = 0;
  return dos_memory_block_paragraphs() >= program_paragraphs;
}

void claim_string_bytes(size_t bytes) {
  if (bytes > longest_string_bytes) fail(error::illegal_function_call);
  if (bytes > capacity_bytes - claimed_bytes) fail(error::out_of_string_space);
  claimed_bytes += bytes;
}

void release_string_bytes(size_t bytes) {
  claimed_bytes = bytes < claimed_bytes ? claimed_bytes - bytes : 0;
}

size_t string_store_free_bytes() { return capacity_bytes - claimed_bytes; }

void reset_string_store() { claimed_bytes = 0; }
