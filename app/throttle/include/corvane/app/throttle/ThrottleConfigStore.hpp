#pragma once
// throttle.json: the bare throttle configuration in the application's group folder (a private
// folder of this user's when there is none). Read once at start, written after every edit.

#include <expected>
#include <filesystem>
#include <optional>

#include "corvane/app/throttle/ThrottleConfig.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"

namespace corvane {

class ThrottleConfigStore {
 public:
  static constexpr const char* fileName = "throttle.json";

  explicit ThrottleConfigStore(ClockPtr clock);
  // A test's own file.
  ThrottleConfigStore(std::filesystem::path file, ClockPtr clock);

  std::filesystem::path file() const;

  // The defaults when the file is missing or cannot be read; an unreadable file is moved aside
  // (never overwritten by the next save).
  ThrottleConfig load();
  // One atomic write; on failure the old file stays.
  std::expected<void, FileError> save(const ThrottleConfig& config);

 private:
  ClockPtr clock_;
  StoredRecordFile<ThrottleConfig> stored_;
};

}  // namespace corvane
