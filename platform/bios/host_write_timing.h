#pragma once
// Inside the platform layer only: how long the host's writes of a file take, as display memory
// sees them. Writes normally land in the host's cache at once; once one is seen to take a frame
// or more, the screen sends what it has batched before each later one.

/// A host write of a file begins.
void note_host_write_begun();
/// The screen changes again: a write begun before has ended, and whether it took a frame or
/// more is kept.
void note_host_write_ended();
/// Whether a host write was seen to take a frame or more.
bool host_writes_slow();
