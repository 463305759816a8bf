#pragma once
// Inside the platform layer only: the bytes bound for the terminal, gathered and sent in few
// writes. They go out when 4 KiB wait, when the oldest is a frame (16 ms) old (checked at every
// change, and by a one-shot timer when the program goes quiet: its SIGALRM carries a token that
// no sender outside knows, and any other SIGALRM keeps its meaning), and whenever the caller sends
// them: before every key read or wait, before the terminal goes to a child and on every way out.
// Signal handlers may send them too, so the state is kept in plain memory that they can read.

#include <cstddef>
#include <string_view>

/// Send batched bytes to this descriptor from now on (-1: to none); what waits is dropped.
void batch_attach(int descriptor);
/// A change to the screen begins: until it ends the timer leaves the batch alone.
void batch_begin_change();
/// The change has ended with these bytes; `settle` then takes the terminal's cursor to where it
/// belongs, and the timer sends it after the batch (empty: the bytes leave the cursor there
/// already). Sends the batch when it is due.
void batch_end_change(std::string_view bytes, std::string_view settle);
/// Add bytes and send everything now.
void batch_send(std::string_view bytes = {});
/// True once after the timer has sent the batch: the terminal's cursor is then where the last
/// `batch_end_change`'s settling move took it.
bool batch_sent_by_timer();
/// Whether bytes wait to be sent.
bool batch_waiting();
/// Forget what waits (the terminal is about to be redrawn).
void batch_discard();
/// For signal handlers: send what waits, unless a change is under way.
void batch_send_in_handler();
