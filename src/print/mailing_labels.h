// Mailing labels for every customer, in account-number order, on sheets of
// labels described by the label set-up (desk/label_setup.h): rows of up
// to four labels side by side, four text lines to a label (name, company or
// address, address or city line, city line or blank) and the rest of the
// label's height empty. Asks once whether the labels are aligned, reprinting
// the first row until they are; Escape between rows stops the run. Reads
// "LABELSET.DAT" and the customer file (into the customer buffer of
// desk/customer_operations.h); writes through the printer channel at line
// width 255; shows the ZIP code being printed and the questions on screen.
#pragma once

#include <string>

#include "desk/label_setup.h"
#include "desk/customer_record.h"

namespace shiptab {

struct ProgramState;

// The label set-up as the labels use it: labels across kept within 1 to 4,
// an offset below 0 taken as 0, a width below 0 as 0. Other values are used
// as stored (a height below 4 gives no empty lines; a width below 30 cuts
// the texts to it).
LabelSetup UsableLabelSetup(const LabelSetup& setup);

// The city line of a label: city and state without trailing blanks joined by
// ", ", then 2 blanks and the ZIP code.
std::string LabelCityLine(const CustomerRecord& customer);

// Prints the labels of every customer of "upscust.dat" by key 0:
//  1. reads the set-up (the defaults 1 across, 6 lines, 35 wide, offset 0
//     when "LABELSET.DAT" does not exist yet), sets the line width to 255
//     and clears the screen;
//  2. fills a row of `labelsAcross` slots with the next customers; the slots
//     after the last customer print as blank labels;
//  3. shows "Print Zip Code:" and the ZIP code of the row's first slot at
//     row 13, column 1, and prints the row: each line begins with
//     `leftOffset` blanks and holds one block of `labelWidth` characters per
//     slot; a label with a company prints name, company, address and city
//     line, one without prints name, address, city line and a blank line;
//     then `labelLines` - 4 empty lines;
//  4. until answered yes once, asks "Are labels properly aligned?" and on no
//     prints the same row again;
//  5. takes one waiting key, if any: Escape stops the run;
//  6. goes on with the next customer; the run stops at the end of the file
//     (or at any failed read) and sends one form feed.
// No printer mode is set. An empty customer file prints only the form feed.
// The customer buffer holds the last customer read. Printer failures go to
// the run-time error handler.
void PrintMailingLabels(ProgramState& state);

}  // namespace shiptab
