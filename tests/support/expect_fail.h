#pragma once
// Checking that a step ends the run with a given error code.

#include <gtest/gtest.h>

#include "services/base/program_stop.h"

/// The error code that `step` raised with `fail`, or -1 when it returned or stopped otherwise.
template <typename Step> int failure_code_of(Step &&step) {
  try {
    step();
  } catch (const program_stop &stop) {
    return stop.why == program_stop::kind::failure ? stop.code : -1;
  }
  return -1;
}

#define EXPECT_FAILS_WITH(code, statement)                                                         \
  EXPECT_EQ(static_cast<int>(code), failure_code_of([&] { statement; }))
