#pragma once
// The Composer files: "environments.json", "flows.json" and "state.json" in the Composer folder,
// each a version 1 envelope {"data", "version"} written pretty-printed with sorted keys, "/" not
// escaped, in one atomic step. Reading a file that does not exist gives nothing; one that exists
// but cannot be decoded (or has a version above 1) is moved aside under a dated name, logged, and
// then gives nothing too, so the next save never overwrites what could not be read.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

class ComposerStorage {
 public:
  enum class File { environments, flows, state };

  // `folder`: the Composer folder, made on the first save; `clock` dates a moved-aside file.
  ComposerStorage(std::filesystem::path folder, ClockPtr clock);

  // "<data home>/corvane/composer"; none when this user has no home.
  static std::optional<std::filesystem::path> defaultFolder();
  static std::string_view fileName(File file);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path path(File file) const { return folder_ / fileName(file); }

  // The envelope's data, or nothing (missing, unreadable, damaged and moved aside).
  std::optional<json::Value> load(File file) const;
  // Moves a file whose data did not decode as the records it should hold out of the way, as load
  // does with a damaged envelope.
  void setAside(File file, const std::string& reason) const;
  // Writes `data` in a version 1 envelope; the error is the system's description.
  std::expected<void, std::string> save(File file, const json::Value& data) const;

 private:
  Date now() const;

  std::filesystem::path folder_;
  ClockPtr clock_;
  Logger logger_;
  // A damaged file that could not be moved aside: nothing is written in its place until it moves.
  mutable bool pending_[3] = {false, false, false};
};

}  // namespace corvane
