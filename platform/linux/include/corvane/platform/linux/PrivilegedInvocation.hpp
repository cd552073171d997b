#pragma once
// How the small programs the application runs through pkexec learn who asked and where to work.
// Under pkexec the caller is PKEXEC_UID and nothing else of the caller's environment is trusted;
// run directly (tests, root's own use) the caller is this process's user and absolute paths from
// the environment may move the program's places into scratch folders.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace corvane::privileged {

// An absolute path from the environment; none when unset, empty or relative.
std::optional<std::filesystem::path> absoluteSetting(const char* name);

// A user id written in decimal digits only; none for anything else and for (uid_t)-1.
std::optional<uid_t> uidFrom(std::string_view text);

struct Caller {
  uid_t uid = 0;
  bool underPkexec = false;
};

// PKEXEC_UID's user when it is set (none when it is no user id), else this process's user.
std::optional<Caller> callerFromEnvironment();

enum class Standing {
  allowed,   // root, or the filter's owner
  noOwner,   // filter.json names no owner this program can trust
  notOwner,  // someone else
};

// Whether `caller` may change the system on the filter owner's behalf: root always, otherwise
// only the owner "<etcDirectory>/filter.json" names.
Standing standingOf(uid_t caller, const std::filesystem::path& etcDirectory);

}  // namespace corvane::privileged
