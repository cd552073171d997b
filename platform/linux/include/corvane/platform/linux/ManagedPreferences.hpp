#pragma once
// The preferences an organisation forces on the application: one JSON object of keys and values in
// "<etc directory>/managed.json" (CORVANE_ETC_DIR, default /etc/corvane). The file counts only when
// it is a regular file owned by root, in a folder owned by root, neither writable by its group or
// others, below folders nobody else can change: a user who could write it could otherwise force
// settings on the application. A key not in the file is not forced, whatever the user's own
// defaults hold.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Json.hpp"

namespace corvane {

class ManagedPreferences {
 public:
  // What one read found.
  struct Snapshot {
    // The forced keys and values; an empty object when nothing is forced.
    json::Value values = json::Value::object();
    // Why a file that exists was not honoured; a whole sentence.
    std::optional<std::string> problem;

    // The forced value of `key`, or none.
    std::optional<json::Value> value(std::string_view key) const;
  };

  static constexpr std::size_t maxFileBytes = 1 << 20;

  // The installed place, owned by root.
  ManagedPreferences();
  // A file of the caller's choosing that must belong to `ownerUID` (tests run without root).
  ManagedPreferences(std::filesystem::path file, std::uint32_t ownerUID);

  // The file's place (resolved from the environment at each call for the installed place).
  std::filesystem::path file() const;
  // Reads the file now. A missing file forces nothing and is no problem.
  Snapshot read() const;

 private:
  std::optional<std::filesystem::path> file_;
  std::uint32_t ownerUID_ = 0;
};

}  // namespace corvane
