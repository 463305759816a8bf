#pragma once
// The converter's own state, services and conversion alike, as a new program finds it: what
// `reset_dos_world` is for the platform. `temp_drive` calls it after that reset.

/// No channel, nothing claimed in the string store, no sector buffer, the console output not
/// started, the line editor's labels off, no run place or closing line noted, no Ctrl-Break
/// setting noted, no search area.
void reset_program_state();
