// Test fixture for the toolkit: installs a fresh script console (colour, with
// a mouse) and an initialised WindowRecord; on tear-down checks that no saved
// screen area was left taken, then removes the console.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/saved_areas.h"
#include "support/test_seams.h"
#include "terminal/script_console.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(true, true); }
  void TearDown() override {
    ExpectEverySavedAreaReleased();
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
