// The "SELECT CURRENT INDEX" box of the customer database.
#include "customers/customer_index.h"

#include <string>
#include <vector>

#include "ui/lists.h"
#include "ui/window_record.h"

namespace shiptab {

// Offers the names of the customer index table in a selection box, starting on the current index,
// and returns the number chosen without changing the state.
int16_t SelectCustomerIndex(const ProgramState& state) {
  WindowRecord box;
  InitWindowRecord(box);
  box.paintAttribute = MakeAttribute(4, 7);
  box.titleBoxFrameAttribute = MakeAttribute(4, 7);
  box.titleBoxFrameStyle = 2;
  box.titleLinesAttribute = MakeAttribute(0, 7);
  box.frameAttribute = MakeAttribute(4, 7);
  box.interiorAttribute = MakeAttribute(0, 7);
  const std::vector<std::string> titleLines = {"", "SELECT CURRENT INDEX",
                                               "Select the INDEX that you would",
                                               "like to use while looking through",
                                               "the customer database."};
  // The empty first item shifts the names by one, so that index 1 stands at position 1 and matches
  // `chosen`.
  std::vector<std::string> items = {""};
  for (const IndexDefinition& index : state.customerIndexTable) items.push_back(index.name);
  int16_t chosen = state.currentIndex;
  SelectionBox(box, titleLines, items, chosen);
  // Callers get a number from 1 to kIndexCount, even if the current index was out of range.
  if (chosen < 1 || chosen > kIndexCount) chosen = 1;
  return chosen;
}

}  // namespace shiptab
