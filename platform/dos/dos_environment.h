#pragma once
// The environment block as DOS gives it to a program, and its PATH.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The environment block as DOS gave it at start: entries "NAME=value" in order, bytes as they
/// are. It is the host environment plus "COMSPEC=Z:\COMMAND.COM" when the host sets no COMSPEC,
/// and "PATH=Z:\" when it has no DOS-form PATH (see `dos_path_folders`).
const std::vector<std::string> &dos_environment();
/// The text after `prefix` ("COMSPEC=", "NO87=") of the first entry of the block that begins
/// with exactly those bytes, case included; nothing when no entry does.
std::optional<std::string_view> dos_environment_value(std::string_view prefix);
/// The folders of the first DOS-form PATH entry of an environment block, one without "/"
/// ("PATH=C:\TOOLS;Z:\"), as written, split at ";", empty ones left out. A host PATH
/// ("PATH=/usr/bin:/bin") is passed over.
std::vector<std::string> dos_path_folders(const std::vector<std::string> &environment);

// --- Inside the DOS room ------------------------------------------------------------------------

/// Make the block again from the host environment, as at a program's start.
void make_dos_environment();
/// The environment block as a host program started by exec gets it: the host's own PATH in
/// place of the default DOS one.
std::vector<std::string> environment_for_host_child();
