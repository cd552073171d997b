#include "corvane/shared/blocklist/BlocklistStores.hpp"

#include <algorithm>
#include <system_error>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/shared/blocklist/BlocklistCatalog.hpp"
#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane {
namespace {

bool writeWhole(const std::filesystem::path& path, std::string_view bytes) {
  if (!createDirectories(path.parent_path())) return false;
  return writeFileAtomically(path, bytes, 0600).has_value();
}

std::vector<std::string> stringArray(const json::Value& value, const std::string& name) {
  if (!value.is_array()) json::Reader::wrongType(name, "an array", value);
  std::vector<std::string> strings;
  strings.reserve(value.size());
  for (const json::Value& item : value) {
    if (!item.is_string()) json::Reader::wrongType(name, "a text", item);
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

}  // namespace

std::optional<std::filesystem::path> BlocklistCacheStore::directory() {
  if (auto group = paths::applicationGroupDirectory()) return *group;
  if (auto own = paths::privateDirectory()) return *own;
  return std::nullopt;
}

std::filesystem::path BlocklistCacheStore::fileURL(std::string_view id, std::string_view suffix,
                                                   const std::filesystem::path& in) {
  std::string name = "blocklist-";
  name += id;
  name += suffix;
  return in / name;
}

bool BlocklistCacheStore::hasList(std::string_view id, const std::filesystem::path& in) {
  std::error_code error;
  const auto size = std::filesystem::file_size(listURL(id, in), error);
  return !error && size > 0;
}

BlocklistCacheStore::WriteResult BlocklistCacheStore::write(std::string_view id, std::string_view data,
                                                            const std::filesystem::path& in) {
  const std::string digest = sha256Hex(Sha256::of(data));
  const auto list = listURL(id, in);
  const auto sidecar = digestURL(id, in);
  std::error_code error;
  if (std::filesystem::exists(list, error)) {
    if (auto stored = readFile(sidecar); stored && *stored == digest) return WriteResult::unchanged;
  }
  if (!createDirectories(in)) return WriteResult::failed;
  if (!writeFileAtomically(list, data, 0600)) return WriteResult::failed;
  (void)writeFileAtomically(sidecar, digest, 0600);
  (void)removeFile(legacyURL(id, in));
  return WriteResult::written;
}

bool BlocklistCacheStore::save(std::string_view id, std::vector<std::string> domains, const std::filesystem::path& in) {
  std::sort(domains.begin(), domains.end());
  return write(id, blocklist_text::lineData(domains), in) != WriteResult::failed;
}

void BlocklistCacheStore::migrateLegacy(std::string_view id, const std::filesystem::path& in) {
  std::error_code error;
  if (std::filesystem::exists(listURL(id, in), error)) return;
  const auto legacy = legacyURL(id, in);
  if (!std::filesystem::exists(legacy, error)) return;
  std::vector<std::string> domains;
  if (auto text = readFile(legacy)) {
    if (auto value = json::parse(*text)) {
      auto decoded = json::decode([&] {
        const json::Reader reader(*value);
        return stringArray(reader.array("domains"), reader.describe("domains"));
      });
      if (decoded) domains = std::move(*decoded);
    }
  }
  if (domains.empty()) {
    (void)removeFile(legacy);
    return;
  }
  std::sort(domains.begin(), domains.end());
  (void)write(id, blocklist_text::lineData(domains), in);
}

std::string BlocklistConfigStore::encode(const Config& config) {
  json::Value sources = json::Value::object();
  for (const auto& [id, entry] : config.sources) {
    sources[id] = json::Value{{"enabled", entry.enabled}, {"version", entry.version}, {"count", entry.count}};
  }
  json::Value custom = json::Value::array();
  for (const std::string& domain : config.custom) custom.push_back(domain);
  return json::write(json::Value{{"sources", std::move(sources)}, {"custom", std::move(custom)}});
}

std::optional<BlocklistConfigStore::Config> BlocklistConfigStore::decode(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  auto config = json::decode([&] {
    const json::Reader reader(*value);
    Config result;
    const json::Reader sources = reader.object("sources");
    for (const auto& [id, item] : sources.value().items()) {
      const json::Reader entry(item, sources.describe(id));
      result.sources[id] =
          Entry{entry.boolean("enabled"), entry.string("version"), entry.integer<std::int64_t>("count")};
    }
    result.custom = stringArray(reader.array("custom"), reader.describe("custom"));
    return result;
  });
  if (!config) return std::nullopt;
  return std::move(*config);
}

bool BlocklistConfigStore::save(const Config& config, const std::filesystem::path& in) {
  return writeWhole(in / fileName, encode(config));
}

BlocklistConfigStore::Config BlocklistConfigStore::load(const std::filesystem::path& in) {
  auto text = readFile(in / fileName);
  if (!text) return {};
  return decode(*text).value_or(Config{});
}

std::optional<TrackerListStore::Payload> TrackerListStore::read(const std::filesystem::path& in) {
  auto text = readFile(url(in));
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  auto payload = json::decode([&] {
    const json::Reader reader(*value);
    return Payload{reader.string("version"), stringArray(reader.array("domains"), reader.describe("domains"))};
  });
  if (!payload) return std::nullopt;
  return std::move(*payload);
}

void TrackerListStore::remove(const std::filesystem::path& in) { (void)removeFile(url(in)); }

std::set<std::string> TrackerListStore::capped(const std::set<std::string>& domains) {
  if (domains.size() <= cap) return domains;
  std::set<std::string> result;
  auto it = domains.begin();
  for (std::size_t i = 0; i < cap; ++i, ++it) result.insert(*it);
  for (const std::string& name : trackerSeed()) {
    if (domains.contains(name)) result.insert(name);
  }
  return result;
}

}  // namespace corvane
