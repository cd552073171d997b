#pragma once
// The application's user defaults: one JSON object file of keys and values. Two processes of the
// application can run at once, so every change reads the file, changes its one key and writes the
// file whole, under an flock on a lock file beside it. A file that exists but cannot be read is
// moved aside and logged before anything is written in its place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

class UserDefaults {
 public:
  using Result = std::expected<void, FileError>;

  // The standard file, "<config home>/corvane/defaults.json", resolved from the environment at
  // each call; when there is no config home, "defaults.json" in the user's private folder. The
  // application makes one at start-up and passes it on. `clock` dates the name of a moved-aside
  // file. Both throw std::invalid_argument without a clock.
  explicit UserDefaults(ClockPtr clock);
  // A file of the caller's choosing (tests, tools).
  UserDefaults(std::filesystem::path file, ClockPtr clock);

  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // Where the values are kept (empty when no folder is available).
  std::filesystem::path file() const;

  // A value of the wanted type, or none when the key is absent or holds another type.
  std::optional<json::Value> value(std::string_view key) const;
  std::optional<bool> boolValue(std::string_view key) const;
  std::optional<std::int64_t> integerValue(std::string_view key) const;  // whole numbers only
  std::optional<double> doubleValue(std::string_view key) const;         // any number
  std::optional<std::string> stringValue(std::string_view key) const;
  bool contains(std::string_view key) const;

  Result setValue(std::string_view key, const json::Value& value);
  Result setBool(std::string_view key, bool value);
  Result setInteger(std::string_view key, std::int64_t value);
  // A NaN or infinite value cannot be stored and is refused with Kind::unwritable.
  Result setDouble(std::string_view key, double value);
  Result setString(std::string_view key, std::string_view value);
  // Removing an absent key changes nothing and succeeds.
  Result remove(std::string_view key);

 private:
  std::expected<std::filesystem::path, FileError> resolvedFile() const;
  // The stored object; an unreadable file counts as empty here (it is set aside on the next change).
  json::Value load() const;
  Result change(std::string_view key, const std::optional<json::Value>& value);

  std::optional<std::filesystem::path> file_;  // none: the standard file
  ClockPtr clock_;
  Logger logger_;
  mutable std::mutex mutex_;  // one change at a time within this process
};

using UserDefaultsPtr = std::shared_ptr<UserDefaults>;

}  // namespace corvane
