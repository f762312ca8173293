// The seam guard of the tests: at the end of its scope every seam is what it
// was before the guard's first install, however often the guard replaced it,
// and an inner guard gives an outer one its seams back.
#include "support/test_seams.h"

#include <gtest/gtest.h>

#include <memory>

#include "terminal/script_console.h"

namespace shiptab {
namespace {

TEST(TestSeamsTest, EachScopeEndsWithTheSeamsItFound) {
  TestSeams outer;
  ScriptConsole& console = outer.UseConsole(std::make_unique<ScriptConsole>());
  MemoryPrinterPort& port = outer.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
  outer.ResetPrinterChannel();
  {
    TestSeams inner;
    inner.UseConsole(std::make_unique<ScriptConsole>());
    ScriptConsole& again = inner.UseConsole(std::make_unique<ScriptConsole>());
    inner.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    inner.ResetPrinterChannel();
    Printer().SetWidth(133);
    inner.FixToday({2024, 6, 14});
    EXPECT_EQ(&ActiveConsole(), &again);
    EXPECT_EQ(Today().year, 2024);
  }
  EXPECT_EQ(&ActiveConsole(), &console);
  EXPECT_EQ(&ActivePrinterPort(), &port);
  EXPECT_EQ(Printer().width(), 80);
  EXPECT_NE(Today().year, 2024) << "the real clock again";

  outer.Restore();
  EXPECT_THROW(ActiveConsole(), ConsoleUnavailable) << "no console before the outer guard";
}

}  // namespace
}  // namespace shiptab
