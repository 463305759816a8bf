/*
 * Hands each ending line, unchanged, to the platform's outcome channel.
 */
#include "services/run/outcome_line.h"

#include "platform/host/outcome_channel.h"

void tell_outcome_line(std::string_view line) { write_outcome_line(line); }
