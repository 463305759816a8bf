#pragma once
// The largest archive worth converting: the SAP tool reads no file over 16 MiB, and the largest
// archive of whole disk sides within that is 50 sides of 1,280 records of 262 bytes after the
// 66-byte header (40-track and 128-byte-sector sides are smaller, so fewer bytes each). A bigger
// file is refused before any byte of it is copied.

#include <cstdint>
#include <string>

inline constexpr int64_t sap_header_bytes = 66;
inline constexpr int64_t largest_side_bytes = 1280 * 262;
inline constexpr int64_t tool_read_limit_bytes = 16 * 1024 * 1024;
inline constexpr int64_t largest_archive_bytes =
    sap_header_bytes +
    (tool_read_limit_bytes - sap_header_bytes) / largest_side_bytes * largest_side_bytes;
static_assert(largest_archive_bytes == 16'768'066);

/// "too large for a SAP archive (N bytes; the largest the tool reads is M)", with thousands
/// separators.
std::string too_large_detail(long long size_bytes);

/// The least a dump of an archive of `archive_bytes` takes: each 262-byte record of a side is a
/// block of 1,118 bytes of text (a 134-byte one of a 128-byte-sector side, 590), so more than
/// 4.26 times the archive less its header.
inline constexpr long long least_dump_bytes(long long archive_bytes) {
  return archive_bytes > sap_header_bytes ? (archive_bytes - sap_header_bytes) * 426 / 100 : 0;
}
static_assert(least_dump_bytes(66 + 1280 * 262) <= 1280 * 1118);
/// "the file size limit (ulimit -f) of N bytes is too low for its dump of at least M bytes".
std::string file_size_limit_detail(long long limit_bytes, long long dump_bytes);
