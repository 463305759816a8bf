#pragma once
// Where the fatal error report places a failure: " in module KOVELTRA at address ", the segment
// `main_flow_segment`, then the offset of the call site of the main flow. Each site has its own
// fixed offset, growing along the flow.

#include <cstdint>
#include <string_view>

/// The report's module field is exactly 8 bytes, and the converter's module name fills it.
inline constexpr std::string_view module_name = "KOVELTRA";
static_assert(module_name.size() == 8);
inline constexpr uint16_t main_flow_segment = 0x1F3A;

namespace place {
inline constexpr uint16_t banner = 0x0012;
inline constexpr uint16_t presence_open = 0x0048;
inline constexpr uint16_t presence_close = 0x0056;
inline constexpr uint16_t prompt = 0x0069;
inline constexpr uint16_t empty_name_end = 0x0077;
inline constexpr uint16_t name_check = 0x0083;
inline constexpr uint16_t archive_open = 0x0088;
inline constexpr uint16_t archive_close = 0x008F;
inline constexpr uint16_t delete_leftover = 0x0091;
inline constexpr uint16_t dump_command = 0x0094;
inline constexpr uint16_t open_dump = 0x009B;
inline constexpr uint16_t open_image = 0x00AD;
inline constexpr uint16_t init_sector = 0x00B9;
inline constexpr uint16_t block_end_test = 0x00C6;
inline constexpr uint16_t read_track_line = 0x00D1;
inline constexpr uint16_t convert_track = 0x00E6;
inline constexpr uint16_t read_sector_line = 0x00F8;
inline constexpr uint16_t convert_sector = 0x010D;
inline constexpr uint16_t read_header_line = 0x011F;
inline constexpr uint16_t read_data_line = 0x0134;
inline constexpr uint16_t convert_pair = 0x015A;
inline constexpr uint16_t store_byte = 0x016C;
inline constexpr uint16_t append = 0x0190;
inline constexpr uint16_t progress = 0x019B;
inline constexpr uint16_t closing_end_test = 0x01CF;
inline constexpr uint16_t closing_line = 0x01DA;
inline constexpr uint16_t key_prompt = 0x0204;
inline constexpr uint16_t key_wait = 0x020F;
inline constexpr uint16_t close_files = 0x021B;
inline constexpr uint16_t delete_dump = 0x0227;
inline constexpr uint16_t normal_end = 0x0235;
} // namespace place
