#include "corvane/app/modules/ModuleActivations.hpp"

#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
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

}  // namespace

ModuleActivationsStore::ModuleActivationsStore(ClockPtr clock)
    : clock_(std::move(clock)), logger_("quillot.corvane", "modules") {}

ModuleActivationsStore::ModuleActivationsStore(fs::path file, ClockPtr clock)
    : file_(std::move(file)), clock_(std::move(clock)), logger_("quillot.corvane", "modules") {}

std::expected<fs::path, FileError> ModuleActivationsStore::resolvedFile() const {
  if (file_) return *file_;
  if (auto folder = paths::applicationGroupDirectory()) return *folder / fileName;
  // No group folder (no home): a folder only this user can use, never a fixed shared name.
  auto folder = paths::privateDirectory();
  if (!folder) return std::unexpected(folder.error());
  return *folder / fileName;
}

fs::path ModuleActivationsStore::file() const { return resolvedFile().value_or(fs::path()); }

ModuleActivations ModuleActivationsStore::load() {
  auto path = resolvedFile();
  if (!path) return {};
  auto text = readFile(*path);
  if (!text) {
    if (text.error().kind != FileError::Kind::missing) {
      moveAsideUnreadable(*path, asidePending_, clock_->now(), logger_);
    }
    return {};
  }
  auto record = json::fromText<ModuleActivations>(*text);
  if (!record) {
    logger_.error("modules.json could not be read: " + record.error().message);
    moveAsideUnreadable(*path, asidePending_, clock_->now(), logger_);
    return {};
  }
  return std::move(*record);
}

std::expected<void, FileError> ModuleActivationsStore::save(const ModuleActivations& activations) {
  auto path = resolvedFile();
  if (!path) return std::unexpected(path.error());
  if (auto cleared = clearAsidePending(*path, asidePending_, clock_->now(), logger_); !cleared) return cleared;
  auto bytes = json::toText(activations);
  if (!bytes) {
    return std::unexpected(
        FileError{FileError::Kind::unwritable, "The module list could not be written: " + bytes.error().message});
  }
  if (auto made = createDirectories(path->parent_path()); !made) return made;
  return writeFileAtomically(*path, *bytes, 0600);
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
