// The label fields the label-form tests print: ACME TOOL SUPPLY of Dayton
// shipping to JANE DOE at a company in Springfield, with the reference, ZIP
// and company the test names. Plain data; relies on printing/label_sink.h.
#pragma once

#include <string>

#include "printing/label_sink.h"

namespace shiptab {

inline LabelFields SampleLabel(const std::string& reference, const std::string& zip = "62701",
                               const std::string& company = "BAXTER HARDWARE") {
  LabelFields label;
  label.shipperName = "ACME TOOL SUPPLY";
  label.shipperAddress = "100 INDUSTRIAL WAY";
  label.shipperCityStateZip = "DAYTON, OH  45402";
  label.shipperNumber = "OH 123-987";
  label.company = company;
  label.attention = "JANE DOE";
  label.address = "22 ELM STREET";
  label.city = "SPRINGFIELD";
  label.state = "IL";
  label.zip = zip;
  label.reference = reference;
  return label;
}

}  // namespace shiptab
