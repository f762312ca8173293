// The permission bits of the files this system creates itself, whatever the
// process's umask: 0600 (the user's alone) in a data directory of one user,
// 0660 in a shared data directory, one whose setgid bit is set, as the
// several-desks set-up makes it (its files then take the directory's
// group). Never readable by the world. Reads only the directory's mode;
// sets the mode of the files it creates.
#pragma once

#include <sys/types.h>

#include <string>

namespace shiptab {

// True when `directory` is a shared data directory (setgid bit set).
bool IsSharedDataDirectory(const std::string& directory);

// The mode a new file in `directory` gets: 0660 when shared, else 0600.
mode_t NewFileMode(const std::string& directory);

// Creates `path` (open with O_CREAT | O_EXCL and `flags`) with exactly the
// mode NewFileMode gives for its directory. Returns the descriptor, or -1
// with errno set (EEXIST when it is already there).
int CreateFileWithOwnMode(const std::string& path, int flags);

}  // namespace shiptab
