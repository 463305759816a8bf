// The geometry a dump is read for.

#include "conversion/dump_geometry.h"

#include <charconv>

namespace {

dump_geometry geometry;

std::optional<long> whole_number(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text, so "128/640/1", split at its first slash, fails on
  // "640/1".
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

} // namespace

std::optional<dump_geometry> parse_dump_geometry(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto bytes = whole_number(text.substr(0, slash));
  const auto side = whole_number(text.substr(slash + 1));
  // The two numbers are tested apart, so "128/1280" and "256/640" pass too.
  if (!bytes || !side || (*bytes != 256 && *bytes != 128) || (*side != 1280 && *side != 640))
    return std::nullopt;
  return dump_geometry{static_cast<int16_t>(*bytes), *side};
}

const dump_geometry &current_dump_geometry() { return geometry; }

// To be called before the first `init_sector_buffer`, which keeps the sector size it finds; the
// line and side counts read the geometry anew each time.
void set_dump_geometry(const dump_geometry &given) { geometry = given; }

void reset_dump_geometry() { geometry = {}; }
