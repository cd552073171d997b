#pragma once
// The Composer files: "collections.json", "environments.json", "flows.json", "history.json" and
// "state.json" in the Composer folder (0700), each a version 1 envelope {"data", "version"} written
// pretty-printed with sorted keys, "/" not escaped, in one atomic step, readable by the user alone
// (0600: the history holds what servers answered). Beside them the "history" folder keeps one
// redacted outcome per history entry, named by the entry's id. Reading a file that does not exist gives nothing; one
// that exists but cannot be decoded (or has a version above 1) is moved aside under a dated name, logged, and then
// gives nothing too, so the next save never overwrites what could not be read.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/app/inspector/composer/ComposerRunOutcome.hpp"
#include "corvane/app/inspector/composer/FastJsonDocument.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

class ComposerStorage {
 public:
  enum class File { collections, environments, flows, history, state };

  // What the history folder keeps of a response body: its first 5 MiB.
  static constexpr std::size_t historyBodyLimit = 5'242'880;

  // `folder`: the Composer folder, made on the first save; `clock` dates a moved-aside file.
  ComposerStorage(std::filesystem::path folder, ClockPtr clock);

  // "<data home>/corvane/composer"; none when this user has no home.
  static std::optional<std::filesystem::path> defaultFolder();
  static std::string_view fileName(File file);

  const std::filesystem::path& folder() const { return folder_; }
  const ClockPtr& clock() const { return clock_; }
  std::filesystem::path path(File file) const { return folder_ / fileName(file); }

  // The envelope's data, or nothing (missing, unreadable, damaged and moved aside).
  std::optional<json::Value> load(File file) const;
  // load in two steps: the file's text (nothing when missing, or unreadable and moved aside), then
  // its envelope's data (nothing when damaged, and moved aside).
  std::optional<std::string> loadText(File file) const;
  std::optional<json::Value> dataOf(File file, const std::string& text) const;
  // The envelope's data in a document parsed by simdjson; nothing where the envelope is not one
  // this version reads (the caller then reads the text through dataOf, which says why).
  static std::optional<json::ReaderSource::Node> sourceData(const FastJsonDocument& document);
  // Moves a file whose data did not decode as the records it should hold out of the way, as load
  // does with a damaged envelope.
  void setAside(File file, const std::string& reason) const;
  // Writes `data` in a version 1 envelope; the error is the system's description.
  std::expected<void, std::string> save(File file, const json::Value& data) const;

  std::filesystem::path historyFolder() const { return folder_ / "history"; }
  // Writes an outcome, already redacted, as the entry's file.
  std::expected<void, std::string> writeHistoryOutcome(const ComposerRunOutcome& outcome, const Uuid& id) const;
  // The entry's outcome; nothing when its file is missing or does not decode (it is left alone).
  std::optional<ComposerRunOutcome> readHistoryOutcome(const Uuid& id) const;
  // Deletes every ".json" file of the history folder that is no kept entry's; other files stay.
  void pruneHistory(const std::set<Uuid>& keeping) const;

  // The outcome as the history folder keeps it: the request's secret (when longer than three
  // characters) and whatever the secrets detector finds masked in the URL, the headers, a UTF-8
  // body and the text parts; credential headers keep only their scheme word; a response body cut
  // to historyBodyLimit bytes.
  static ComposerRunOutcome redactedOutcome(ComposerRunOutcome outcome, const ComposerRequest& request,
                                            const std::optional<std::string>& secret);

 private:
  Date now() const;

  std::filesystem::path folder_;
  ClockPtr clock_;
  Logger logger_;
  // A damaged file that could not be moved aside: nothing is written in its place until it moves.
  mutable bool pending_[5] = {false, false, false, false, false};
};

}  // namespace corvane
