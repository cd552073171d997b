#pragma once
// Why a test that needs root's standing cannot run here: the caller skips with the sentence.

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

// Nothing when the test runs as root; else why not, for the skip message.
inline std::optional<std::string> unlessRoot(std::string_view needs) {
  if (::geteuid() == 0) return std::nullopt;
  return std::string(needs) + " (not running as root)";
}

// Nothing when the test runs as root from a program root owns, which an identity manifest entry
// naming this test program requires (the filter honours the manifest only for root's files).
inline std::optional<std::string> unlessRootOwnedProgram(std::string_view needs) {
  if (std::optional<std::string> why = unlessRoot(needs)) return why;
  struct ::stat self {};
  if (::stat("/proc/self/exe", &self) != 0 || self.st_uid != 0) {
    return std::string(needs) + " (this test program is not owned by root)";
  }
  return std::nullopt;
}

}  // namespace corvane::testing
