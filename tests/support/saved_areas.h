// The tear-down check of the tests that open boxes: every box gave its saved
// screen area back. Handles are given lowest first, so a probe that gets
// handle 1 shows every slot free; the probe's own area is given back after.
// Relies on ui/screen_primitives.h only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

inline void ExpectEverySavedAreaReleased() {
  WindowRecord probe;
  InitWindowRecord(probe);
  const int16_t handle = SaveWindowArea(probe);
  EXPECT_EQ(handle, 1) << "a saved screen area was not released";
  DiscardWindowArea(handle);
}

}  // namespace shiptab
