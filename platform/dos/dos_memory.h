#pragma once
// Inside the platform layer only: the model of conventional memory that 4Ah and 4Bh share.

#include <cstdint>

/// The paragraphs that DOS has free beyond the program's memory block.
uint16_t dos_free_paragraphs();
/// The least free memory in which DOS can load a child program.
inline constexpr uint16_t child_needs_paragraphs = 0x1000;
/// Give the program all of memory again, as at its start (tests use it between cases).
void reset_conventional_memory();
