// The record manager never serves as root: started as root it becomes the
// user named by --user (its primary group, its supplementary groups and
// the served group), checked to have taken hold and to be irreversible.
// Touches only the process's credentials.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/status.h"

namespace shiptab {
namespace recmgr {

struct UserIdentity {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user `name` (a name or a uid) from the user database; refused for an
// unknown user and for root.
Result<UserIdentity> FindServingUser(const std::string& name);

// Becomes `user`: setgroups (the user's groups plus `servedGroup` when
// `withServedGroup`), setgid, setuid. Refused, with the reason, when any
// step fails or root could be taken back.
Status BecomeUser(const UserIdentity& user, bool withServedGroup, gid_t servedGroup);

}  // namespace recmgr
}  // namespace shiptab
