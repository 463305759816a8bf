#pragma once
// Inside the platform layer only: the console's cursor shared by the programs of this little
// world, as DOS programs share the BIOS cursor. The program that owns the screen keeps a small
// record in memory that the programs it starts (and theirs) find through /proc; a program that
// writes to the terminal without owning the screen moves the record's cursor as the terminal
// moves its own. So after a child the owner knows where the cursor stands without asking the
// terminal, whose answer would come behind the keys typed meanwhile and take them away from
// whatever reads the terminal next. A child that keeps no record (a host program, or one that
// died while writing) makes the cursor unknown, and the owner asks the terminal as before.

#include <cstdint>
#include <optional>

#include "platform/bios/bios_records.h"

/// In the program that owns the screen: make the record.
void console_share_create();
/// Before the terminal goes to a child: the cursor stands here (terminal rows and columns).
void console_share_hand_over(screen_position cursor);
/// After the child: where the cursor stands, nothing when it is unknown.
std::optional<screen_position> console_share_take_back();
/// In a program started by another one of this world: find the record of its parent.
void console_share_attach();
/// Around starting a child: how many programs have attached so far, and after the child, the
/// cursor made unknown when the child never attached (a host program may have written).
uint32_t console_share_attached_count();
void console_share_after_child(uint32_t attached_before);
/// For a program writing to the terminal without owning the screen: the record's cursor, or
/// nothing without a record (or when it is unknown).
struct direct_cursor {
  int row;
  int column;
  bool wrap_pending; // the last column was written; the next glyph goes to the next row
};
std::optional<direct_cursor> console_share_cursor();
/// The write begins (the cursor unknown until it ends, in case it is cut short) and ends here.
void console_share_writing();
void console_share_wrote(direct_cursor cursor);
