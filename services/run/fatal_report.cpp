// The bytes of the fatal error report, the start-up messages, the break and the key prompt.

#include "services/run/fatal_report.h"

#include <string>
#include <string_view>

#include "platform/dos.h"
#include "services/base/error_messages.h"
#include "services/run/outcome_line.h"
#include "services/run/report_line.h"

namespace {
constexpr std::string_view line_end = "\r\n";
constexpr uint8_t input_without_echo = 0x07;

void write_direct(std::string_view text) {
  for (const char c : text)
    dos_direct_output(static_cast<uint8_t>(c));
}

// The pause before the key wait, kept as the busy loop of 200 x 1,000 counts it always was.
void wait_a_moment() {
  volatile uint32_t counts = 0;
  for (int outer = 0; outer < 200; ++outer) {
    for (int inner = 0; inner < 1000; ++inner)
      counts = counts + 1;
  }
}
} // namespace

void show_fatal_report(error_code code, std::string_view module_name, uint16_t segment,
                       uint16_t offset) {
  const std::string report = report_line(code, module_name, segment, offset);
  write_direct(line_end);
  write_direct(report);
  write_direct(line_end);
  tell_outcome_line(report);
}

void show_startup_message(startup_message message) {
  write_direct(line_end);
  write_direct(startup_message_text(message));
  write_direct(line_end);
  tell_outcome_line(startup_message_text(message));
}

void show_break_report() { write_direct("*Break*"); }

void show_key_prompt_and_wait() {
  write_direct(line_end);
  write_direct("Hit any key to return to system");
  wait_a_moment();
  drop_result(dos_flush_and_read(input_without_echo)); // any key, or none: the program ends
  write_direct(line_end);
}
