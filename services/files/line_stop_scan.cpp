// The line stop scan, portable and with SSE2.

#include "services/files/line_stop_scan.h"

#include <cstdint>

#include "platform/dos.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr char cr = 0x0D;
constexpr char lf = 0x0A;
constexpr char nul = 0x00;
constexpr auto ctrl_z = static_cast<char>(dos_end_of_file_mark);
} // namespace

size_t find_line_stop_portable(std::string_view bytes, bool ctrl_z_stops) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    if (byte == cr || byte == lf || byte == nul || (ctrl_z_stops && byte == ctrl_z)) return at;
  }
  return bytes.size();
}

#if defined(__SSE2__)
// Every stop byte is 1Ah or below; a chunk without such a byte, the usual one, costs one test.
// The last bytes, fewer than sixteen, go through the portable scan.
size_t find_line_stop_sse2(std::string_view bytes, bool ctrl_z_stops) {
  const __m128i highest_stop = _mm_set1_epi8(ctrl_z);
  const __m128i crs = _mm_set1_epi8(cr);
  const __m128i lfs = _mm_set1_epi8(lf);
  const __m128i nuls = _mm_setzero_si128();
  const __m128i ends = _mm_set1_epi8(ctrl_z_stops ? ctrl_z : cr);
  size_t at = 0;
  for (; at + 16 <= bytes.size(); at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + at));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highest_stop), chunk);
    if (_mm_movemask_epi8(low) == 0) continue;
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, crs), _mm_cmpeq_epi8(chunk, lfs)),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, nuls), _mm_cmpeq_epi8(chunk, ends)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
  return at + find_line_stop_portable(bytes.substr(at), ctrl_z_stops);
}
#endif
