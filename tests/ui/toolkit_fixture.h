// Test fixture for the toolkit: installs a fresh script console (colour, with
// a mouse) and an initialised WindowRecord; on tear-down checks that no saved
// screen area was left taken, then removes the console.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/test_seams.h"
#include "terminal/script_console.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(true, true); }
  void TearDown() override {
    // Handles are given lowest first: 1 back means every slot was released.
    WindowRecord probe = record;
    const int16_t handle = SaveWindowArea(probe);
    EXPECT_EQ(handle, 1) << "a saved screen area was not released";
    DiscardWindowArea(handle);
    seams.Restore();
  }
  void Install(bool colour, bool mouse) {
    script = &seams.UseConsole(std::make_unique<ScriptConsole>(colour, mouse));
    InitWindowRecord(record);
  }
  TestSeams seams;
  ScriptConsole* script = nullptr;
  WindowRecord record;
};

}  // namespace shiptab
