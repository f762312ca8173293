// The example files shipped for a first day: each imports into an empty
// data directory through the program, as the README tells a newcomer to do.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "exchange_fixture.h"

namespace shiptab {
namespace {

class ExamplesTest : public ExchangeTest {
 protected:
  int Import(const std::string& kind, const std::string& file) {
    return RunCapturing(std::string(SHIPTAB_BIN_DIR) + "/shiptab-data import " + kind + " " + SHIPTAB_EXAMPLES_DIR +
                        "/" + file);
  }
};

TEST_F(ExamplesTest, EachExampleImportsIntoAnEmptyDirectory) {
  const struct {
    const char* kind;
    const char* file;
    const char* told;  // a line of what the import says it did
  } cases[] = {
      {"zones", "example-zones.csv", "10 rows of the US zone chart written"},
      {"canadian-zones", "example-canadian-zones.csv", "5 rows of the Canadian zone chart written"},
      {"rates", "example-rates.csv", "70 rates and the letter rate for zone 89"},
      {"customers", "example-customers.csv", "4 customers added, 0 updated"},
      {"shipments", "example-orders.csv", "4 shipments added to the log, charges "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Import(c.kind, c.file), 0) << c.file << ": " << err_;
    EXPECT_NE(out_.find(c.told), std::string::npos) << c.file << ": " << out_;
  }
}

}  // namespace
}  // namespace shiptab
