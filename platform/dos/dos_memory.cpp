// 4Ah on a host that has no real conventional memory: a model of the program's memory block
// and of what DOS has free behind it.
//
// At start DOS gives a program all of the memory it has (as it does for a .COM file or an .EXE
// asking for FFFFh paragraphs), so nothing is free and a child cannot be loaded until the
// program shrinks its block. Growing it back succeeds while nothing stands behind the block.
// A test can plan error 7 or 9 (damaged or unknown block), or error 8: a resident program
// left behind by a child now holds half of the free memory, and the reply names the largest
// size that DOS can still give.

#include "platform/dos/dos_memory.h"

#include "platform/dos/planned_faults.h"

namespace {

// 576 KiB: what is left of 640 KiB once DOS and the resident interpreter are loaded.
constexpr uint16_t arena_paragraphs_at_start = 0x9000;

struct conventional_memory {
  uint16_t block_paragraphs = arena_paragraphs_at_start;
  // The block can grow up to here: the end of memory, or a resident program.
  uint16_t reachable_paragraphs = arena_paragraphs_at_start;
};

conventional_memory memory;

} // namespace

uint16_t dos_free_paragraphs() {
  return static_cast<uint16_t>(memory.reachable_paragraphs - memory.block_paragraphs);
}

dos_result dos_resize_memory(uint16_t paragraphs) {
  if (const std::optional<planned_fault> fault = take_planned_fault(dos_service::resize_memory)) {
    const uint16_t error = fault->dos_error != 0 ? fault->dos_error : dos_error::not_enough_memory;
    if (error == dos_error::not_enough_memory) {
      memory.reachable_paragraphs =
          static_cast<uint16_t>(memory.block_paragraphs + dos_free_paragraphs() / 2);
    }
    return dos_failure_with_value(error, memory.reachable_paragraphs);
  }
  if (paragraphs > memory.reachable_paragraphs) {
    return dos_failure_with_value(dos_error::not_enough_memory, memory.reachable_paragraphs);
  }
  memory.block_paragraphs = paragraphs;
  return dos_value(paragraphs);
}

uint16_t dos_memory_block_paragraphs() { return memory.block_paragraphs; }

void reset_conventional_memory() { memory = conventional_memory{}; }
