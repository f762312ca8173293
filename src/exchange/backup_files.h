// The files of a data directory as a backup sees them: which plain files it
// holds beside the keyed files (the charts, settings, label set-up and
// shipper number, each of fixed-length records, and the finalisation's
// journal), how to find them by their DOS names, and the MANIFEST of a
// backup: one line per file, its SHA-256 sum (OpenSSL's libcrypto) and its
// name, as `sha256sum` writes and checks them. Touches only the
// directories given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace shiptab {

constexpr char kManifestName[] = "MANIFEST";
// The finalisation's journal (print/finalisation.h): copied at the moment
// of the keyed files' snapshot, so that a backup taken between the copy of
// the log into the history and the log's deletion finishes that
// finalisation when it is restored.
constexpr char kFinalisationJournalFile[] = "upsfinal.dat";

struct FixedFile {
  const char* name;        // as the programs name it
  uint32_t recordLength;   // the size is a multiple of it
  uint32_t maxRecords;     // 0: any number
  bool settings;           // copied under the settings lock
};

// upszone.dat, upsczone.dat, upsrates.dat, upsshipr.dat, upsno.dat, LABELSET.DAT.
const std::vector<FixedFile>& FixedFilesOfDataDirectory();
// The keyed files every data directory has by these names.
bool IsWellKnownKeyedName(const std::string& name);

// The entry of `dir` whose name equals `name` ignoring case, or "" when none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name);
// The regular files of `dir` (no hidden names), sorted.
std::vector<std::string> RegularFilesIn(const std::string& dir);

// The SHA-256 sum of the file at `path`, in lower-case hexadecimal.
Result<std::string> Sha256OfFile(const std::string& path);
// Writes the MANIFEST of every regular file of `dir`, synced; the sums of
// `known` are taken as they are, the others computed.
Status WriteManifest(const std::string& dir, const std::map<std::string, std::string>& known = {});
// The MANIFEST of `dir`: (name, sum) pairs. kNotFound when it has none.
Result<std::vector<std::pair<std::string, std::string>>> ReadManifest(const std::string& dir);

// Makes the entries of `dir` durable.
Status SyncDirectoryEntries(const std::string& dir);

}  // namespace shiptab
