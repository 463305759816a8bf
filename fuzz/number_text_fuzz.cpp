// Any bytes as a number text: reading fails only with "Overflow" or "Type mismatch" and gives
// a finite real; rounding fails only with "Overflow", exactly when the nearest integer (ties to
// even) lies outside -32768..32767; text_to_int16 is text_to_real then real_to_int16, failure
// included.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/numbers/number_text.h"

namespace {

template <typename Value> struct outcome {
  Value value{};
  int failure = -1;
};

template <typename Step> auto outcome_of(Step &&step) -> outcome<decltype(step())> {
  try {
    return {step(), -1};
  } catch (const program_stop &stop) {
    fuzz_check(stop.why == program_stop::kind::failure, "a number step stopped other than by fail");
    return {{}, stop.code};
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);

  const outcome<double> real = outcome_of([&] { return text_to_real(text); });
  fuzz_check(real.failure < 0 || real.failure == error::overflow ||
                 real.failure == error::type_mismatch,
             "text_to_real failed with a code other than Overflow or Type mismatch");
  if (real.failure < 0) fuzz_check(std::isfinite(real.value), "text_to_real gave no finite real");

  const outcome<int16_t> whole = outcome_of([&] { return text_to_int16(text); });
  if (real.failure >= 0) {
    fuzz_check(whole.failure == real.failure, "text_to_int16 failed otherwise than text_to_real");
    return 0;
  }
  const outcome<int16_t> rounded = outcome_of([&] { return real_to_int16(real.value); });
  fuzz_check(rounded.failure < 0 || rounded.failure == error::overflow,
             "real_to_int16 failed with a code other than Overflow");
  const double nearest = std::nearbyint(real.value); // the default mode: ties to even
  const bool fits = nearest >= -32768.0 && nearest <= 32767.0;
  fuzz_check(fits == (rounded.failure < 0), "real_to_int16 failed exactly when it should not");
  if (fits) fuzz_check(rounded.value == nearest, "real_to_int16 is not the nearest, ties to even");
  fuzz_check(whole.failure == rounded.failure && whole.value == rounded.value,
             "text_to_int16 differs from real_to_int16 of text_to_real");
  return 0;
}
