// The converter: SAP archive to .fd floppy image.

#include <cstdint>
#include <string>

#include "conversion/conversion_driver.h"
#include "platform/dos.h"
#include "services/program_end.h"

#ifdef KOVELTRA_TEST_SWITCH
#include "platform/test_switch.h"

// Only the test build reads a fault plan, for whole-run fault tests.
static void plan_faults_from_environment() {
  constexpr std::string_view prefix = "KOVELTRA_FAULTS=";
  for (const std::string& entry : dos_environment()) {
    if (entry.starts_with(prefix)) plan_faults_from_text(std::string_view(entry).substr(prefix.size()));
  }
}
#endif

int main(int argc, char** argv) {
  dos_start_program(argc, argv);
#ifdef KOVELTRA_TEST_SWITCH
  plan_faults_from_environment();
#endif
  dos_exit(static_cast<uint8_t>(run_program([] { run_conversion(); })));
}
