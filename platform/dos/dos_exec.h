#pragma once
// 4Bh: a program run as a child, and its return code (4Dh).

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_parse_name.h"
#include "platform/dos/dos_result.h"

/// 4Bh subfunction 0: load and run the program named by a DOS path with a command tail (the
/// text after the length byte, up to but not including the CR) and the two file control
/// blocks; returns when it has ended. The child gets this program's environment block.
dos_result dos_exec(std::string_view program, std::string_view command_tail, const dos_fcb &first,
                    const dos_fcb &second);
/// 4Dh: the return code of the program that 4Bh ran last (AL) and how it ended (AH, 0 for a
/// normal end). DOS hands it out once: the next call gives 0.
uint16_t dos_return_code();

// --- Inside the DOS room ------------------------------------------------------------------------

/// Forget the last child's return code, as at a program's start.
void forget_return_code();
