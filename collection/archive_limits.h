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

/// "too large for a SAP archive (N bytes; the largest the tool reads is M)".
std::string too_large_detail(long long size_bytes);
