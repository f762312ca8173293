// The permission bits of the files this system creates itself, whatever the
// process's umask: 0600 (the user's alone) in a data directory of one user,
// 0660 in a shared data directory, one whose setgid bit is set, as the
// several-desks set-up makes it (its files then take the directory's
// group). Never readable by the world; folders made for a data directory
// are 0700, or 2770 in a shared one. Reads only the directory's mode and
// group; sets the mode (and group) of what it creates.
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

// The mode a new folder of the data directory `directory` gets: 2770 (the
// group's, its files taking the group) when shared, else 0700.
mode_t NewFolderMode(const std::string& directory);

// Files and folders made for a data directory though they may lie
// elsewhere (PDF folders): `path` created (O_CREAT | O_EXCL and `flags`),
// or made a folder, with exactly the mode NewFileMode or NewFolderMode
// gives for `dataDirectory`, and in a shared one with its group. Return
// the descriptor (or 0 for the folder), or -1 with errno set.
int CreateFileForDataDirectory(const std::string& path, const std::string& dataDirectory, int flags);
int MakeFolderForDataDirectory(const std::string& path, const std::string& dataDirectory);

}  // namespace shiptab
