#pragma once
// Standard input or output pretending to be the console without a terminal, as a test asks
// (see test_switch.h). The shipped build never pretends.

#ifdef KOVELTRA_TEST_SWITCH
void set_pretended_console(bool input, bool output);
/// Whether a standard handle's slot (0, 1 or 2; -1 for none) pretends to be the console.
bool pretends_console(int standard_slot);
#else
inline bool pretends_console(int) { return false; }
#endif
