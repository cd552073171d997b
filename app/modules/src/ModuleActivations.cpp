#include "corvane/app/modules/ModuleActivations.hpp"

#include <utility>

#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::set<std::string> readSet(const json::Reader& r, std::string_view key) {
  const std::string name = r.describe(key);
  std::vector<std::string> items =
      json::readList(r.array(key), name, [](const json::Value& item, const std::string& at) {
        if (!item.is_string()) json::Reader::wrongType(at, "a text", item);
        return item.get<std::string>();
      });
  return {std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())};
}

StoredFile storedFile(std::optional<fs::path> file) {
  return StoredFile(
      [file = std::move(file)]() -> std::expected<fs::path, FileError> {
        if (file) return *file;
        if (auto folder = paths::applicationGroupDirectory()) return *folder / ModuleActivationsStore::fileName;
        // No group folder (no home): a folder only this user can use, never a fixed shared name.
        auto folder = paths::privateDirectory();
        if (!folder) return std::unexpected(folder.error());
        return *folder / ModuleActivationsStore::fileName;
      },
      "module list file", Logger("quillot.corvane", "modules"));
}

}  // namespace

ModuleActivationsStore::ModuleActivationsStore(ClockPtr clock)
    : clock_(std::move(clock)), stored_(storedFile(std::nullopt), jsonStoredForm<ModuleActivations>()) {}

ModuleActivationsStore::ModuleActivationsStore(fs::path file, ClockPtr clock)
    : clock_(std::move(clock)), stored_(storedFile(std::move(file)), jsonStoredForm<ModuleActivations>()) {}

fs::path ModuleActivationsStore::file() const { return stored_.file().path().value_or(fs::path()); }

ModuleActivations ModuleActivationsStore::load() { return stored_.load(clock_->now()).value_or(ModuleActivations{}); }

std::expected<void, FileError> ModuleActivationsStore::save(const ModuleActivations& activations) {
  return stored_.save(activations, clock_->now());
}

}  // namespace corvane

namespace corvane::json {

Value Codec<ModuleActivations>::write(const ModuleActivations& activations, DateForm /*form*/) {
  Value v = Value::object();
  v["installed"] = Value::array();
  for (const std::string& raw : activations.installed) v["installed"].push_back(raw);
  v["enabled"] = Value::array();
  for (const std::string& raw : activations.enabled) v["enabled"].push_back(raw);
  return v;
}

ModuleActivations Codec<ModuleActivations>::read(const Reader& r, DateForm /*form*/) {
  ModuleActivations activations;
  activations.installed = readSet(r, "installed");
  activations.enabled = readSet(r, "enabled");
  return activations;
}

}  // namespace corvane::json
