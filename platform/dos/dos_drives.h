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

/// Make `host_folder` drive C: (resolved once, so later checks compare real paths).
void set_drive_c(const std::string &host_folder);
/// Make `host_folder` drive Z:.
void set_drive_z(const std::string &host_folder);
/// The folder of the running executable, for drive Z:.
std::string folder_of_executable();
/// DOS drive number (1 = A:) of a letter, 0 when there is no such drive.
uint8_t drive_number_of(char letter);
/// The host folder of a drive letter (C or Z), or "" when there is no such drive.
std::string host_folder_of_drive(char letter);
/// The descriptor of a drive's folder (C or Z), -1 when there is no such drive.
int drive_descriptor(char letter);
