/*
 * Tunes the C library's allocator for the whole process through mallopt and malloc_trim.
 */
#include "platform/host/memory_arenas.h"

#include <malloc.h>

void share_one_memory_arena() { mallopt(M_ARENA_MAX, 1); }

void give_back_free_memory() { malloc_trim(0); }
