#pragma once
// The C library's memory for the command's threads.

/// One heap for every thread: the workers allocate little and seldom, and a heap of their own
/// for each (the C library's default) made the command's resident memory grow with the jobs.
void share_one_memory_arena();
/// Hand the pages of freed memory back to the system: after a collection run's archives are listed,
/// what the listing needed only for a while is not kept resident under the conversions' memory.
void give_back_free_memory();
