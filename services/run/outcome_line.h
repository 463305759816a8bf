#pragma once
// The one door of the dialogue's ending lines to a parent that asked for them: the closing
// line, a fatal report, a start-up message (see platform/host/outcome_channel.h).

#include <string_view>

/// One ending line (code page 437, no line end) to the outcome channel, when the run has one.
void tell_outcome_line(std::string_view line);
