// The toolkit's per-console state (saved screen areas, remembered mouse
// buttons) starts afresh with every console made active.
#include <gtest/gtest.h>

#include <memory>

#include "support/test_seams.h"
#include "terminal/console.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

// Fills the toolkit's per-console state on one scripted console, then makes a second one active
// and checks that the state reads as empty. NewConsole hands a fresh ScriptConsole to the seams,
// and TearDown restores them after the test.
class PerConsoleTest : public ::testing::Test {
 protected:
  ScriptConsole& NewConsole() { return seams_.UseConsole(std::make_unique<ScriptConsole>()); }
  void TearDown() override { seams_.Restore(); }
  TestSeams seams_;
};

TEST_F(PerConsoleTest, ANewConsoleHasEverySavedAreaFreeAndNoButtonDown) {
  ScriptConsole& first = NewConsole();
  WindowRecord box;
  InitWindowRecord(box);
  box.top = 2, box.left = 2, box.bottom = 5, box.right = 20;
  int16_t handle = 0;
  // Handles count up from 1, so on a fresh console the last save to succeed returns
  // kSavedAreaSlots.
  for (int i = 0; i < kSavedAreaSlots; ++i) handle = SaveWindowArea(box);
  ASSERT_EQ(handle, kSavedAreaSlots);
  EXPECT_EQ(SaveWindowArea(box), -1) << "every slot is taken on the first console";
  first.Press(10, 4);
  WindowRecord events;
  std::string key;
  // Reads the scripted press, so that there is a remembered button for the second console to drop.
  ReadKeyOrMouse(events, key);
  ASSERT_TRUE(CurrentMouseState().left) << "the press is remembered on the first console";

  NewConsole();
  EXPECT_FALSE(CurrentMouseState().left) << "the next console starts with no button down";
  EXPECT_EQ(SaveWindowArea(box), 1) << "the next console starts with every slot free";
}

}  // namespace
}  // namespace shiptab
