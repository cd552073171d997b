#pragma once
// How the small programs the application runs through pkexec learn who asked and where to work,
// and the skeleton they share: exit statuses, the outcome, the caller check and the whole program.
// Under pkexec the caller is PKEXEC_UID and nothing else of the caller's environment is trusted;
// run directly (tests, root's own use) the caller is this process's user and absolute paths from
// the environment may move the program's places into scratch folders.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::privileged {

// An absolute path from the environment; none when unset, empty or relative, and none when it is a
// setting for tests this process refuses (TestSeams).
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

// The sentences a program refuses a caller with, each saying what could not be done.
struct CallerRefusals {
  std::string_view noOwner;
  std::string_view notOwner;
};

// None when `caller` may ask (standingOf); otherwise the program's sentence for why not.
std::optional<std::string> callerRefusal(uid_t caller, const std::filesystem::path& etcDirectory,
                                         const CallerRefusals& refusals);

// Exit statuses; pkexec keeps 126 and 127 for itself.
enum Status : int { succeeded = 0, refused = 1, usage = 2, failed = 3 };

struct Outcome {
  int status = succeeded;
  // A sentence for the user; empty on success.
  std::string message;
};

inline Outcome refusal(std::string message) { return {refused, std::move(message)}; }
inline Outcome failure(std::string message) { return {failed, std::move(message)}; }

// Who asked, and the places the program works in.
template <typename Places>
struct Invocation {
  uid_t caller = 0;
  bool underPkexec = false;
  Places places;
};

// The caller from the environment (none when PKEXEC_UID is no user id). Under pkexec the installed
// places stay; otherwise `testPlaces` may move them with the environment's settings.
template <typename Places, typename TestPlaces>
std::optional<Invocation<Places>> invocationFromEnvironment(TestPlaces&& testPlaces) {
  const std::optional<Caller> caller = callerFromEnvironment();
  if (!caller) return std::nullopt;
  Invocation<Places> invocation;
  invocation.caller = caller->uid;
  invocation.underPkexec = caller->underPkexec;
  if (!caller->underPkexec) testPlaces(invocation.places);
  return invocation;
}

inline constexpr std::string_view noCallerRefusal = "The request did not say who asked for it. Nothing was changed.";

// The whole program once its arguments are read: a usage outcome for no request, a refusal when
// nobody can be named as the caller, else what `run(request, caller, places)` gives.
template <typename Request, typename Places, typename Run>
Outcome runProgram(const std::optional<Request>& request, const std::optional<Invocation<Places>>& invocation,
                   std::string_view usageText, Run&& run) {
  if (!request) return {usage, std::string(usageText)};
  if (!invocation) return refusal(std::string(noCallerRefusal));
  return run(*request, invocation->caller, invocation->places);
}

}  // namespace corvane::privileged
