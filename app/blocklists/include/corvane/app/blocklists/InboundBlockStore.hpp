#pragma once
// The application's store of the inbound port blocks: "inbound-blocks.json" in the application's
// group folder, one object {"entries": [...]} written compactly. The filter reads it at start.

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {

class InboundBlockStore {
 public:
  static constexpr const char* fileName = "inbound-blocks.json";

  // The standard file, worked out again at each use: in the application's group folder, else in
  // the user's private folder. `clock` dates the name of a moved-aside file.
  explicit InboundBlockStore(ClockPtr clock);
  // A file of the caller's choosing (tests).
  InboundBlockStore(std::filesystem::path file, ClockPtr clock);

  // Empty when no folder is available.
  std::filesystem::path file() const;

  // The stored entries in file order. A missing file, one that cannot be read and one that does
  // not decode all give no entries; nothing is changed on disk.
  std::vector<InboundBlockList::Entry> load() const;

  // Writes the entries sorted by port, then by protocol text, creating the folder first. A file
  // in the way that exists but cannot be read or decoded is moved aside before it is replaced.
  std::expected<void, FileError> save(std::vector<InboundBlockList::Entry> entries) const;

 private:
  std::expected<std::filesystem::path, FileError> resolvedFile() const;

  std::optional<std::filesystem::path> file_;  // none: the standard file
  ClockPtr clock_;
  Logger logger_;
};

}  // namespace corvane
