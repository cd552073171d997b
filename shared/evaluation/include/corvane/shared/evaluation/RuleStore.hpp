#pragma once
// The filter's stored user rules: "rules.json", written to disk first and only then published to
// readers with a new generation number.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <vector>

#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/shared/evaluation/RuleEngine.hpp"

namespace corvane {

class RuleStore {
 public:
  // Opens the store and loads the file. A missing file gives no rules. A file that exists but cannot
  // be read (unreadable, not JSON, another version, one bad rule) is moved aside under a name dated
  // `now` and logged, so the next change cannot erase the rules it holds; the store then starts
  // empty. While it cannot be moved, each change tries again first and fails, writing nothing.
  // `now` is the owner's clock's time.
  RuleStore(std::filesystem::path fileURL, Date now);

  RuleStore(const RuleStore&) = delete;
  RuleStore& operator=(const RuleStore&) = delete;

  const std::filesystem::path& fileURL() const { return fileURL_; }

  // A copy of the current list; never waits for a disk write.
  std::vector<Rule> rules() const;
  // The current rules with their compiled set (default allow, exact-host preference on).
  RuleEngine engine() const;
  // 0 when opened, plus 1 after every successful change.
  std::int64_t generation() const;

  // Appends one rule (a duplicate id is stored as a second entry). On error nothing changes.
  std::expected<void, FileError> add(const Rule& rule);
  // Replaces the whole list. On error nothing changes.
  std::expected<void, FileError> replaceAll(std::vector<Rule> rules);

  // The file's content for a list: {"rules": [...], "version": 1}, sorted keys, ISO 8601 dates.
  static json::Result<std::string> encodeFile(const std::vector<Rule>& rules);
  // The rules of a file's content, or why it cannot be read.
  static json::Result<std::vector<Rule>> decodeFile(std::string_view text);

 private:
  // Called with writeLock_ held.
  std::expected<void, FileError> save(const std::vector<Rule>& rules);
  void publish(std::vector<Rule> rules);

  std::filesystem::path fileURL_;
  std::mutex writeLock_;
  // Saved with writeLock_ held.
  StoredRecordFile<std::vector<Rule>> stored_;
  Date openedAt_;
  mutable std::mutex engineLock_;
  RuleEngine engine_;
  // Read by every verdict on every core: a plain load, never a lock. Raised after engine_ is
  // replaced, so a reader that sees the new number finds the new rules.
  std::atomic<std::int64_t> generation_{0};
};

}  // namespace corvane
