/*
 * Closes the descriptor at scope end, passing over a negative one, as after a release.
 */
#include "platform/ground/held_descriptor.h"

#include <unistd.h>

held_descriptor::~held_descriptor() {
  if (descriptor >= 0) close(descriptor);
}
