#pragma once
// The application's side as its owner runs it: a user of the test's own, whose own group is its
// real group and whose effective group is the client group the set-group-ID application runs
// with, and no other group. Only the calling thread changes (the raw calls; setresuid(3) would
// change every thread of the process), so the connections it and the threads it starts from then
// on make are the owner's, and /proc shows the owner's process to the filter and to polkitd, as
// this thread leads the process. Root stays the saved user, so the thread can come back for what
// only root may do: a namespace's shell, the filter's own files, ending the filter.

#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::testing {

class OwnerCredentials {
 public:
  // Made-up ids of this test process's own, so tests run in parallel never share them.
  OwnerCredentials()
      : uid_(3'700'000 + static_cast<uid_t>(::getpid() % 200'000)),
        ownGroup_(static_cast<gid_t>(uid_)),
        clientGroup_(3'500'000 + static_cast<gid_t>(::getpid() % 200'000)) {}

  uid_t uid() const { return uid_; }
  gid_t ownGroup() const { return ownGroup_; }
  gid_t clientGroup() const { return clientGroup_; }
  // The name the test's system bus and polkitd know the owner by.
  std::string name() const { return "corvane-owner-" + std::to_string(uid_); }

  // This thread as the owner's; false when the kernel refused.
  bool become() {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0) return false;
    if (::syscall(SYS_setresgid, ownGroup_, clientGroup_, clientGroup_) != 0) return false;
    if (::syscall(SYS_setresuid, uid_, uid_, 0) != 0) return false;
    owner_ = true;
    return true;
  }
  // This thread as root again; false when the kernel refused.
  bool returnToRoot() {
    if (!owner_) return true;
    if (::syscall(SYS_setresuid, 0, 0, 0) != 0 || ::syscall(SYS_setresgid, 0, 0, 0) != 0) return false;
    owner_ = false;
    return true;
  }
  bool isOwner() const { return owner_; }

 private:
  uid_t uid_;
  gid_t ownGroup_;
  gid_t clientGroup_;
  bool owner_ = false;
};

// Root for the scope, then the owner again, when the thread was the owner's.
class AsRoot {
 public:
  explicit AsRoot(OwnerCredentials* credentials)
      : credentials_(credentials && credentials->isOwner() ? credentials : nullptr) {
    if (credentials_ && !credentials_->returnToRoot()) ADD_FAILURE() << "the test's thread could not become root";
  }
  ~AsRoot() {
    if (credentials_ && !credentials_->become()) ADD_FAILURE() << "the test's thread could not become the owner";
  }
  AsRoot(const AsRoot&) = delete;
  AsRoot& operator=(const AsRoot&) = delete;

 private:
  OwnerCredentials* credentials_;
};

}  // namespace corvane::testing
