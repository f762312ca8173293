// Finding the serving user and taking on its credentials (run_as_user.h).
#include "recmgr/run_as_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace shiptab {
namespace recmgr {

// Finds the account to serve as and switches the process over to it. FindServingUser turns a name
// or uid into a UserIdentity, and BecomeUser trades the process's credentials for that identity's.
// A refusal partway does not undo the steps already taken.
Result<UserIdentity> FindServingUser(const std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  char* end = nullptr;
  long number = std::strtol(name.c_str(), &end, 10);
  // Only a string used up entirely counts as a uid: "1000" is looked up by number, while "1000a"
  // stops at the "a" and is looked up as a name.
  bool numeric = !name.empty() && end && *end == '\0' && number >= 0;
  int failed = numeric ? getpwuid_r(static_cast<uid_t>(number), &entry, buffer.data(), buffer.size(), &found)
                       : getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (failed != 0 || !found) return Status::NotFound("no such user: " + name);
  if (found->pw_uid == 0) return Status::Refused("--user names root; the record manager does not serve as root");
  return UserIdentity{found->pw_name, found->pw_uid, found->pw_gid};
}

Status BecomeUser(const UserIdentity& user, bool withServedGroup, gid_t servedGroup) {
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // When 64 entries are too few, the call fails but leaves the needed number in count, which sizes
  // the second try.
  if (getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<size_t>(count));
  if (std::find(groups.begin(), groups.end(), user.gid) == groups.end()) groups.push_back(user.gid);
  if (withServedGroup && std::find(groups.begin(), groups.end(), servedGroup) == groups.end()) {
    groups.push_back(servedGroup);
  }
  // Groups and gid change before the uid, since setuid gives up the privilege that setgroups and
  // setgid need.
  if (setgroups(groups.size(), groups.data()) != 0) {
    return Status::Refused("cannot set the groups of " + user.name + ": " + std::strerror(errno));
  }
  if (setgid(user.gid) != 0) return Status::Refused("cannot become the group of " + user.name + ": " + std::strerror(errno));
  if (setuid(user.uid) != 0) return Status::Refused("cannot become " + user.name + ": " + std::strerror(errno));
  if (getuid() != user.uid || geteuid() != user.uid || getgid() != user.gid || getegid() != user.gid) {
    return Status::Refused("the credentials of " + user.name + " did not take hold");
  }
  // Both calls must fail: a saved uid of 0 would let seteuid(0) succeed although the ids compared
  // above look right.
  if (setuid(0) == 0 || seteuid(0) == 0) return Status::Refused("root could be taken back after becoming " + user.name);
  return Status::Ok();
}

}  // namespace recmgr
}  // namespace shiptab
