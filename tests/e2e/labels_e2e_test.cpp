// Shipping labels on a label printer of their own, as the operator prints
// them: shiptab started with "--labels pdf:DIR" in a real terminal (tmux),
// two packages keyed in, Print, Shipping Labels, all of them, the first one
// confirmed; the label PDFs in DIR read back with zbarimg to the two
// references and ZIPs, and nothing reaches the printer file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/entry_session.h"
#include "support/barcode_reader.h"

namespace {

namespace fs = std::filesystem;
using shiptab::e2e::EntrySession;
using shiptab::e2e::HaveTmux;
using shiptab::e2e::kPatience;
using shiptab::e2e::WaitUntil;
using shiptab::e2e::WriteZoneChart;

// Keys in one package with its reference and ZIP, no options.
bool KeyIn(EntrySession& s, const std::string& reference, const std::string& zip) {
  s.Keys("F8");
  if (!s.WaitForScreen("Reference # -Unique number")) return false;
  const std::vector<std::pair<std::string, std::string>> fields = {
      {reference, "Company     -"}, {"acme widgets", "Attention   -"}, {"john doe", "Address     -"},
      {"1 main st", "City        -"}, {"springfield", "State       -"}, {"il", "Zip Code    -"},
      {zip, "Residential -"},      {"n", "Zone        -"},            {"", "Weight      -"},
      {"12", "Oversize    -"},     {"n", "Declared Val-"},           {"", "Ground Track-"},
      {"n", "Call Tag    -"},      {"n", "COD Amount  -"},           {"", "Instructions-"},
  };
  for (const auto& [text, next] : fields)
    if (!s.FieldThen(text, next)) return false;
  s.Keys("F10");
  return s.WaitForScreen("Reference #  : " + reference);
}

TEST(LabelsEndToEnd, ShippingLabelsPrintedAsPdfReadBackToTheKeyedPackages) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (const std::string why = shiptab::WhyNoBarcodeTools(); !why.empty()) GTEST_SKIP() << why;

  EntrySession s("labels");
  WriteZoneChart(s.data() / "upszone.dat");
  const fs::path labels = s.data() / "labels";
  s.Start("labels", "--labels pdf:" + labels.string());
  ASSERT_TRUE(s.WaitForScreen("Pickup Record:")) << s.Screen();
  ASSERT_TRUE(KeyIn(s, "A100", "62701")) << s.Screen();
  ASSERT_TRUE(KeyIn(s, "B200", "60601")) << s.Screen();

  s.Keys("p");
  ASSERT_TRUE(s.WaitForScreen("Shipping Labels")) << s.Screen();
  s.Keys("s");
  ASSERT_TRUE(s.WaitForScreen("Print all labels")) << s.Screen();
  s.Text("y");
  ASSERT_TRUE(s.WaitForScreen("Was this label printed properly")) << s.Screen();
  s.Text("y");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(labels) && std::distance(fs::directory_iterator(labels), {}) == 2; },
                        kPatience))
      << "the first label before its question, then the other";

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(labels)) files.push_back(entry.path().string());
  std::vector<std::string> codes;
  for (const std::string& file : files)
    for (const std::vector<std::string>& page : shiptab::PdfPageBarcodes(file))
      codes.insert(codes.end(), page.begin(), page.end());
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"CODE-128:60601", "CODE-128:62701", "CODE-128:A100", "CODE-128:B200"}));
  EXPECT_FALSE(fs::exists(s.data() / "lpt1.prn")) << "nothing on the printer";

  s.Keys("f");
  ASSERT_TRUE(s.WaitForScreen("Quit to DOS")) << s.Screen();
  s.Keys("q");
  EXPECT_TRUE(WaitUntil([&] { return !s.ExitStatus().empty(); }, kPatience)) << s.Screen();
  EXPECT_EQ(s.ExitStatus(), "0");
}

}  // namespace
