// Looking up an entry of the environment block by its exact prefix.

#include "services/environment.h"

#include <string>

#include "platform/dos.h"

std::optional<std::string_view> environment_value(std::string_view prefix) {
  for (const std::string &entry : dos_environment()) {
    if (entry.starts_with(prefix)) return std::string_view(entry).substr(prefix.size());
  }
  return std::nullopt;
}
