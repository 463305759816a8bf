// The geometry entry of a dialogue child's environment.

#include "platform/host/told_geometry.h"

#include <cstdlib>

std::optional<std::string> take_told_geometry() {
  const std::string name(geometry_variable);
  const char *value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  unsetenv(name.c_str());
  return text;
}
