#pragma once
// The conversion driver: the whole flow from the banner to the end.

/// The program's flow; ends the run through `end_program` or `fail`, never returns.
[[noreturn]] void run_conversion();
