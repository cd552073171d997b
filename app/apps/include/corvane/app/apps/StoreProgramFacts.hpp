#pragma once
// What a Snap's or a Flatpak's own records say of it, for its dossier: the snap's meta/snap.yaml
// (of the revision the file lies in) and the publisher its store declaration names in snapd's
// assertions; a Flatpak's deployment metadata and AppStream file. All root's files, read by path;
// nothing the program's process could set about itself (its environment) counts. Blocking reads of
// small files; any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

struct StoreProgramFacts {
  std::optional<std::string> version;
  std::optional<std::string> build;  // a snap's revision
  std::optional<std::string> developer;
  std::optional<std::string> summary;
  bool operator==(const StoreProgramFacts&) const = default;
};

// `path`: the executable under `snapRoot`/<name>/<revision>/; none for another path.
std::optional<StoreProgramFacts> readSnapFacts(const std::string& path, const std::filesystem::path& snapRoot,
                                               const std::filesystem::path& snapdDirectory);
// `path`: the executable under `installation`/app/<id>/<deployment>/files/; none for another path
// or a deployment whose metadata names another application.
std::optional<StoreProgramFacts> readFlatpakFacts(const std::string& path, const std::filesystem::path& installation);

}  // namespace corvane
