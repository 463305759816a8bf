#pragma once
// What the process may hold, for the collection form to fit its jobs in: the address space
// left under its memory limit, and small stacks for its worker threads.

/// Bytes of address space the process may still map under its limit (ulimit -v); -1 without a
/// limit.
long long address_space_left();
/// The largest file the process and its children may write (ulimit -f), in bytes; -1 without
/// a limit.
long long file_size_limit();
/// The stack of every thread started from now on: `bytes` instead of the C library's default
/// (8 MiB of address space each, which a memory limit counts); under a memory limit, one heap
/// shared by all threads.
void use_thread_stacks_of(long bytes);
