#pragma once
// 4Ah: the model of conventional memory that 4Ah and 4Bh share.

#include <cstdint>

#include "platform/dos/dos_result.h"

/// 4Ah: resize the program's memory block to `paragraphs`; on failure with error 8, value is
/// the largest size that DOS could give.
dos_result dos_resize_memory(uint16_t paragraphs);
/// The size in paragraphs of the program's memory block now, and of what it uses.
uint16_t dos_memory_block_paragraphs();

// --- Inside the DOS room ------------------------------------------------------------------------

/// The paragraphs that DOS has free beyond the program's memory block.
uint16_t dos_free_paragraphs();
/// The least free memory in which DOS can load a child program.
inline constexpr uint16_t child_needs_paragraphs = 0x1000;
/// Give the program all of memory again, as at its start.
void reset_conventional_memory();
