#pragma once
// What every fuzz target shares: a check that stops the run with a message libFuzzer reports
// as a finding, and one temporary drive C: for the whole process.

#include <string>
#include <string_view>

/// Print `what` and abort when `holds` is false; the abort is what libFuzzer records.
void fuzz_check(bool holds, std::string_view what);
/// Set the DOS world up once (Z: beside the executable) and give it a fresh temporary folder as
/// drive C:, removed when the process ends normally. Later calls return the same folder.
const std::string &fuzz_drive_c(int *argc, char ***argv);
/// The host path of a name in drive C:'s folder.
std::string fuzz_host_path(std::string_view relative);
/// Create or replace a host file in drive C:'s folder with these bytes.
void fuzz_write_file(std::string_view relative, std::string_view contents);
/// A host file's bytes, "" when it does not exist.
std::string fuzz_read_file(std::string_view relative);
