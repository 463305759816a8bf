#pragma once
// Storing decoded bytes into the image writer's sector buffer a run at a time.

#include <cstdint>
#include <span>

/// Store `bytes` at positions `first_position`, `first_position` + 1, ... of the sector buffer,
/// as that many `put_sector_byte` calls would; fails with "Illegal function call" when the run
/// does not lie within positions 1..256.
void put_sector_run(int16_t first_position, std::span<const uint8_t> bytes);
