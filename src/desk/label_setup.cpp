// The LabelSetup record of "LABELSET.DAT": its defaults, reading and writing.
#include "desk/label_setup.h"

#include "platform/dos_files.h"

namespace shiptab {

// Keeps the mailing-label form as a single record on disk; reading begins with the defaults and
// replaces them only when a whole stored record was found.
bool ReadStoredLabelSetup(LabelSetup& setup) {
  if (!DosFileExists(kLabelSetupFileName)) return false;
  FixedRecordFile file(kLabelSetupFileName, sizeof(LabelSetup));
  if (file.RecordCount() < 1) return false;
  return file.Read(1, &setup);
}

LabelSetup DefaultLabelSetup() {
  LabelSetup setup{};
  setup.labelsAcross = 1;
  setup.labelLines = 6;
  setup.labelWidth = 35;
  setup.leftOffset = 0;
  return setup;
}

LabelSetup ReadLabelSetup() {
  LabelSetup setup = DefaultLabelSetup();
  // Read into a separate record, so that whatever a failed read does, the defaults are returned
  // intact.
  LabelSetup stored{};
  if (ReadStoredLabelSetup(stored)) setup = stored;
  return setup;
}

void WriteLabelSetup(const LabelSetup& setup) {
  FixedRecordFile file(kLabelSetupFileName, sizeof(LabelSetup));
  file.Write(1, &setup);
}

}  // namespace shiptab
