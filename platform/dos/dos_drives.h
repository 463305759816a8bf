#pragma once
// The drives: C: the host folder a program started in, Z: the read-only folder of the
// programs, no other. The current drive (19h) and directory (47h).

#include <cstdint>
#include <string>

#include "platform/dos/dos_result.h"

/// 19h: 0 = A:, 2 = C:.
uint8_t dos_current_drive();
/// 47h: the current directory of a drive (0 = current, 1 = A:, ...) without drive and without
/// leading "\" ("" for the root); invalid_drive when there is no such drive.
dos_result dos_current_directory(uint8_t drive, std::string &directory);

// --- Inside the DOS room ------------------------------------------------------------------------

/// Make the folder this program was started in drive C:, by opening "." (never by a path
/// looked up again). The first thing a program does.
void hold_start_folder_as_drive_c();
/// Make `host_folder` drive C: (a test's drive).
void set_drive_c(const std::string &host_folder);
/// Make the folder of the running executable drive Z:, once it is seen to hold that same file
/// (device and inode); false, and no drive Z:, when it does not. Where the host cannot tell the
/// executable (no /proc) there is no drive Z: either, but that is no mismatch: true.
bool hold_program_folder_as_drive_z();
/// DOS drive number (1 = A:) of a letter, 0 when there is no such drive.
uint8_t drive_number_of(char letter);
/// The host path of a drive's folder (C or Z), as it was when the drive was taken; "" when there
/// is no such drive, or no path was seen to name its folder.
std::string host_folder_of_drive(char letter);
/// The descriptor of a drive's folder (C or Z), -1 when there is no such drive.
int drive_descriptor(char letter);
