#pragma once
// Which modules are installed and which are switched on, by raw module identifier
// ("inboundFirewall", "dnsControl"...). Raw strings, not ModuleID: a module of a later version
// survives a read and a save unchanged. The module manager keeps `enabled` inside `installed`.

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "corvane/app/modules/ModuleManifest.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"

namespace corvane {

struct ModuleActivations {
  std::set<std::string> enabled;
  std::set<std::string> installed;

  bool isInstalled(ModuleID id) const { return installed.contains(std::string(rawValue(id))); }
  bool isEnabled(ModuleID id) const { return enabled.contains(std::string(rawValue(id))); }

  bool operator==(const ModuleActivations&) const = default;
};

// "modules.json": {"installed": [...], "enabled": [...]}, compact, no envelope, both keys required.
// A missing file is the empty record; a file that exists but cannot be read or decoded is moved
// aside under a dated name (and logged) before anything is written in its place, so the user's
// record is never silently replaced by the empty one.
class ModuleActivationsStore {
 public:
  static constexpr const char* fileName = "modules.json";

  // The standard file in the application's group folder, else in the user's private folder.
  explicit ModuleActivationsStore(ClockPtr clock);
  // A file of the caller's choosing (tests).
  ModuleActivationsStore(std::filesystem::path file, ClockPtr clock);

  // Empty when no folder is available.
  std::filesystem::path file() const;

  // Never fails: anything that cannot be read gives the empty record.
  ModuleActivations load();
  // Creates the folder, then replaces the file atomically.
  std::expected<void, FileError> save(const ModuleActivations& activations);

 private:
  ClockPtr clock_;
  StoredRecordFile<ModuleActivations> stored_;
};

}  // namespace corvane

namespace corvane::json {
template <>
struct Codec<ModuleActivations> {
  static Value write(const ModuleActivations& activations, DateForm form);
  static ModuleActivations read(const Reader& r, DateForm form);
};
}  // namespace corvane::json
