#include "corvane/shared/blocklist/BlocklistRebuilder.hpp"

#include <sys/stat.h>

#include <set>
#include <system_error>
#include <utility>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/shared/blocklist/BlocklistFiles.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"
#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane {
namespace {

std::vector<std::string> stringArray(const json::Value& value, const std::string& name) {
  if (!value.is_array()) json::Reader::wrongType(name, "an array", value);
  std::vector<std::string> strings;
  for (const json::Value& item : value) {
    if (!item.is_string()) json::Reader::wrongType(name, "a text", item);
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

}  // namespace

BlocklistBuildManifest::Key::Source BlocklistBuildManifest::Key::Source::of(
    const BlocklistBuildInputs::Source& source) {
  Source fingerprint{.id = source.id};
  struct stat st {};
  if (::stat(source.url.c_str(), &st) == 0) {
    fingerprint.size = static_cast<std::int64_t>(st.st_size);
    fingerprint.modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  }
  if (auto text = readFile(source.digestURL)) fingerprint.digest = std::string(trimmed(*text, asciiWhitespace));
  return fingerprint;
}

BlocklistBuildManifest::Key BlocklistBuildManifest::Key::of(const BlocklistBuildInputs& inputs) {
  Key key;
  for (const auto& source : inputs.sources) key.sources.push_back(Source::of(source));
  Sha256 digest;
  for (std::size_t i = 0; i < inputs.custom.size(); ++i) {
    if (i > 0) digest.update(std::string_view("\n"));
    digest.update(std::string_view(inputs.custom[i]));
  }
  key.customDigest = sha256Hex(digest.finish());
  return key;
}

std::string BlocklistBuildManifest::encode() const {
  json::Value sources = json::Value::array();
  for (const auto& source : key.sources) {
    sources.push_back(json::Value{{"id", source.id},
                                  {"digest", source.digest},
                                  {"size", source.size},
                                  {"modified", json::number(source.modified)}});
  }
  json::Value countsValue = json::Value::object();
  for (const auto& [id, n] : counts) countsValue[id] = n;
  return json::write(json::Value{
      {"key", json::Value{{"format", key.format}, {"sources", std::move(sources)}, {"customDigest", key.customDigest}}},
      {"count", count},
      {"counts", std::move(countsValue)},
      {"unreadable", unreadable},
      {"indexDigest", indexDigest}});
}

std::optional<BlocklistBuildManifest> BlocklistBuildManifest::decode(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  auto manifest = json::decode([&] {
    const json::Reader reader(*value);
    BlocklistBuildManifest result;
    const json::Reader key = reader.object("key");
    result.key.format = key.integer<std::uint32_t>("format");
    const json::Value& sources = key.array("sources");
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const json::Reader source(sources[i], key.describe("sources") + "[" + std::to_string(i) + "]");
      result.key.sources.push_back(Key::Source{source.string("id"), source.string("digest"),
                                               source.integer<std::int64_t>("size"), source.number("modified")});
    }
    result.key.customDigest = key.string("customDigest");
    result.count = reader.integer<std::int64_t>("count");
    const json::Reader counts = reader.object("counts");
    for (const auto& [id, n] : counts.value().items()) {
      result.counts[id] = json::Reader::integerValue<std::int64_t>(n, counts.describe(id));
    }
    result.unreadable = stringArray(reader.array("unreadable"), reader.describe("unreadable"));
    result.indexDigest = reader.string("indexDigest");
    return result;
  });
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

BlocklistRebuilder::BlocklistRebuilder(std::filesystem::path indexURL, WillBuild willBuild)
    : indexURL_(std::move(indexURL)), willBuild_(std::move(willBuild)) {}

std::filesystem::path BlocklistRebuilder::manifestURL() const {
  return indexURL_.parent_path() / (indexURL_.filename().string() + ".manifest.json");
}

std::vector<std::string> BlocklistRebuilder::cappedList(const std::optional<std::filesystem::path>& previewFile) {
  if (!previewFile) return {};
  auto mapped = BlocklistFiles::mapFile(*previewFile);
  if (!std::holds_alternative<BlocklistFiles::Mapped>(mapped)) return {};
  const auto lines = blocklist_text::listFileLines(std::get<BlocklistFiles::Mapped>(mapped).bytes);
  const auto capped = TrackerListStore::capped(std::set<std::string>(lines.begin(), lines.end()));
  return {capped.begin(), capped.end()};
}

std::vector<std::string> BlocklistRebuilder::capped(const std::optional<std::filesystem::path>& previewFile) {
  if (!previewFile) return {};
  struct stat st {};
  if (::stat(previewFile->c_str(), &st) != 0) return {};
  const PreviewStamp stamp{*previewFile, static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
                           static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  {
    std::lock_guard lock(cappedMutex_);
    if (cappedStamp_ == stamp) return cappedList_;
  }
  auto list = cappedList(previewFile);
  std::lock_guard lock(cappedMutex_);
  cappedStamp_ = stamp;
  cappedList_ = list;
  return list;
}

std::optional<BlocklistBuildOutcome> BlocklistRebuilder::rebuild(BlocklistBuildInputs inputs) {
  std::unique_lock lock(mutex_);
  pending_ = std::move(inputs);
  if (running_) return std::nullopt;
  running_ = true;
  std::optional<BlocklistBuildOutcome> result;
  while (pending_) {
    BlocklistBuildInputs request = std::move(*pending_);
    pending_.reset();
    lock.unlock();
    bool overtaken = false;
    BlocklistBuildOutcome outcome = handle(request, overtaken);
    if (!overtaken) result = std::move(outcome);
    lock.lock();
  }
  running_ = false;
  return result;
}

BlocklistBuildOutcome BlocklistRebuilder::handle(const BlocklistBuildInputs& request, bool& overtaken) {
  const auto key = BlocklistBuildManifest::Key::of(request);
  std::optional<BlocklistBuildManifest> manifest;
  if (auto text = readFile(manifestURL())) manifest = BlocklistBuildManifest::decode(*text);
  std::error_code error;
  if (manifest && manifest->key == key && std::filesystem::exists(indexURL_, error)) {
    return BlocklistBuildOutcome{.generation = request.generation,
                                 .count = manifest->count,
                                 .counts = manifest->counts,
                                 .unreadable = manifest->unreadable,
                                 .capped = capped(request.previewFile),
                                 .indexURL = indexURL_,
                                 .indexDigest = manifest->indexDigest,
                                 .reused = true};
  }

  if (willBuild_) willBuild_(request);
  std::vector<std::filesystem::path> files;
  for (const auto& source : request.sources) files.push_back(source.url);
  const auto build = BlocklistFiles::build(files, request.custom);
  const std::string digest = sha256Hex(Sha256::of(std::span<const std::uint8_t>(build.data)));
  auto shortList = capped(request.previewFile);
  {
    // A newer request makes this build worthless: it is dropped unwritten.
    std::lock_guard lock(mutex_);
    if (pending_) {
      overtaken = true;
      return {};
    }
  }

  BlocklistBuildOutcome outcome{.generation = request.generation,
                                .count = static_cast<std::int64_t>(build.count),
                                .capped = std::move(shortList),
                                .indexURL = indexURL_};
  for (std::size_t i = 0; i < request.sources.size() && i < build.files.size(); ++i) {
    if (const auto* read = std::get_if<BlocklistFiles::Read>(&build.files[i])) {
      outcome.counts[request.sources[i].id] = static_cast<std::int64_t>(read->lines);
    } else if (std::holds_alternative<BlocklistFiles::Unreadable>(build.files[i])) {
      outcome.unreadable.push_back(request.sources[i].id);
    }
  }
  const std::string_view bytes(reinterpret_cast<const char*>(build.data.data()), build.data.size());
  if (createDirectories(indexURL_.parent_path()) && writeFileAtomically(indexURL_, bytes, 0600)) {
    const BlocklistBuildManifest written{key, outcome.count, outcome.counts, outcome.unreadable, digest};
    (void)writeFileAtomically(manifestURL(), written.encode(), 0600);
    outcome.indexDigest = digest;
  } else {
    // A stale manifest must never vouch for an index that does not match it.
    (void)removeFile(manifestURL());
  }
  return outcome;
}

}  // namespace corvane
