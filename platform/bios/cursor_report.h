#pragma once
// Inside the platform layer only: the terminal's answers to the cursor requests, among the keys
// typed while they were awaited. Pure: the caller reads the terminal.
//
// The cursor is asked in DEC's form, whose answer "ESC [ ? row ; column R" (xterm, libvterm;
// xterm may add "; page") no key sends, and in the plain form for a terminal that knows only
// that one (tmux, GNU screen, the Linux console): its answer "ESC [ row ; column R" is also
// what Shift-, Ctrl- and Alt-F3 send. The status request behind them is answered "ESC [ 0 n"
// after both, and terminals answer in order, so the plain answer is the last such form before
// the status answer; beside a DEC answer it counts only with the same position.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/bios/bios_records.h"

/// The requests, written to the terminal in one go.
inline constexpr std::string_view cursor_requests = "\x1b[?6n\x1b[6n\x1b[5n";

/// Whether the status answer, the last of the terminal's answers, is among these bytes.
bool cursor_answers_complete(std::span<const uint8_t> got);
/// Take the answers out of what came back, leaving the keys typed meanwhile; the cursor they
/// give (rows and columns from 0). Without the status answer: the DEC form, else the last plain
/// form.
std::optional<screen_position> take_cursor_answers(std::vector<uint8_t> &got);
/// How many status answers are among these bytes: one for each request that was answered.
int count_status_answers(std::span<const uint8_t> got);
/// The length of the answer these bytes start with (the DEC or plain cursor report, or the
/// status answer), 0 when they start with none; `status` tells whether it is the status answer.
size_t answer_at_start(std::span<const uint8_t> got, bool &status);
