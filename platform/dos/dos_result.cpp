// The forms of a DOS result, and the extended error that each failure leaves for 59h.

#include "platform/dos/dos_result.h"

namespace {

// One process-wide code holds what 59h reports. Building a failed or critical result overwrites
// it, while building a success leaves it alone, so it outlives later successful calls until
// another failure or a reset.
uint16_t last_extended_error = dos_error::none;

} // namespace

uint16_t dos_extended_error() { return last_extended_error; }

void forget_extended_error() { last_extended_error = dos_error::none; }

dos_result dos_value(uint32_t value) {
  dos_result result;
  result.value = value;
  return result;
}

dos_result dos_failure(uint16_t error, uint16_t extended) {
  last_extended_error = extended != 0 ? extended : error;
  dos_result result;
  result.error = error;
  return result;
}

dos_result dos_failure_with_value(uint16_t error, uint32_t value) {
  dos_result result = dos_failure(error);
  result.value = value;
  return result;
}

dos_result dos_critical(uint8_t code, bool on_device, uint16_t extended) {
  // Code 2 without an extended code records 15h. The result's error stays none, so ok() turns
  // false through the critical flag alone.
  last_extended_error =
      extended != 0 ? extended : static_cast<uint16_t>(dos_error::write_protect + code);
  dos_result result;
  result.critical = true;
  result.critical_code = code;
  result.critical_on_device = on_device;
  return result;
}
