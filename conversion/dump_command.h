#pragma once
// The dump command: the archive name checked, "sapfs --dump NAME.sap>NAME.tmp" run through the
// command interpreter.

#include <cstdint>
#include <string_view>

/// Refuse a name that could do more than name the working files: NAME + ".sap" must pass the
/// file-name rules without a wildcard, and NAME holds no blank and no "/".
void check_archive_name(std::string_view archive_name);
/// Check the archive name, build "sapfs --dump NAME.sap>NAME.tmp" and run it; returns the
/// interpreter's return code, which is the tool's (0 when the tool did its whole work).
uint16_t run_dump_command(std::string_view archive_name);
