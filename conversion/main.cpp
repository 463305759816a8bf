// The converter: SAP archive to .fd floppy image.

#include <cstdint>

#include "conversion/conversion_driver.h"
#include "platform/dos.h"
#include "services/program_end.h"

// The test build's platform layer reads a fault plan from KOVELTRA_FAULTS at the start.
int main(int argc, char **argv) {
  dos_start_program(argc, argv);
  dos_exit(static_cast<uint8_t>(run_program([] { run_conversion(); })));
}
