#pragma once
// The program dossier: a read-only snapshot of what this machine says about one program file:
// its desktop entry, its Debian package and where apt got it, the identity list, the file's own
// attributes and ELF headers, and from all of it the program's origin. Read on demand off the
// main thread, never cached, never stored. Reading never fails: a fact that cannot be read is
// simply absent and the origin says what could be established.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/ProgramOrigin.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"

namespace corvane {

struct AppDossier {
  // A fixed order, not a ranking.
  using Origin = ProgramOrigin;

  // The desktop entry that launches the program.
  std::optional<std::string> desktopEntryPath;
  // The file read; for a running program whose path now holds another file, that path.
  std::string executablePath;
  std::optional<std::string> name;
  // The desktop entry's id, else the store's name of the program.
  std::optional<std::string> desktopEntryID;
  // The Debian version split at its revision: upstream version, then the package's build.
  std::optional<std::string> version;
  std::optional<std::string> build;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  // The entry's comment, else the package's one-line description.
  std::optional<std::string> summary;
  std::vector<std::string> downloadedFrom;
  Origin origin = Origin::unsignedProgram;
  // invalid: why; signedRepository and unsignedRepository: the repository; storeProgram: "Flatpak"
  // or "Snap".
  std::string originDetail;
  std::optional<std::string> teamID;
  std::optional<std::string> signingID;
  // The package's maintainer without the address.
  std::optional<std::string> developer;
  // "curl 7.88.1-10+deb12u5 (amd64)".
  std::optional<std::string> package;
  // The apt source: "Debian, bookworm-security/main, deb.debian.org".
  std::optional<std::string> source;
  // When dpkg installed the package (seconds since 1970).
  std::optional<double> installedAt;
  bool elf = false;
  bool pie = false;
  bool fullRelro = false;
  bool stackProtector = false;
  std::optional<std::string> scriptInterpreter;
  // "AppArmor profile firefox", "Flatpak sandbox", "Snap confinement".
  std::optional<std::string> sandbox;
  // File capabilities, then set-uid and set-gid.
  std::vector<std::string> entitlements;
  std::optional<std::string> sha256;
  std::optional<std::int64_t> executableSize;
  std::vector<std::string> architectures;
  std::optional<double> created;
  std::optional<double> modified;
  // The running program's file was replaced or removed since it started.
  bool replacedSinceStart = false;

  bool operator==(const AppDossier&) const = default;

  // One line saying where the program comes from.
  std::string originLabel() const;
  // "2.3.1 (231)", one of the two alone when the other is missing or equal, none without either.
  std::optional<std::string> versionText() const;
};

// What a desktop entry says of the program it launches (found by the entry index).
struct AppDossierEntry {
  std::string path;
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> comment;
  std::optional<std::string> mainCategory;
};

class AppDossierReader {
 public:
  struct Settings {
    ProcCodeIdentitySource::Settings identity;
    // dpkg's folder (its "status" and "info/"); /var/lib/dpkg.
    std::filesystem::path dpkgDirectory = "/var/lib/dpkg";
    // A folder laid out like "/" for apt (empty: this machine's apt).
    std::filesystem::path aptRoot;
    // Where packages keep their copyright files.
    std::filesystem::path docDirectory = "/usr/share/doc";
    ProgramFileFactsSettings files;
    // The entry that launches an executable; none when no entry is known (may be empty).
    std::function<std::optional<AppDossierEntry>(const std::string& executable)> entryFor;
    // snapd's state, whose store assertions name a snap's publisher.
    std::filesystem::path snapdDirectory = "/var/lib/snapd";

    // This machine's places (CORVANE_ETC_DIR, CORVANE_DPKG_DIR), root as the owner.
    static Settings fromEnvironment();
  };

  explicit AppDossierReader(Settings settings);
  ~AppDossierReader();

  // Blocking (it hashes the whole file): call it off the main thread. Any number of reads may run
  // at once. With `pid`, the running process is compared with the file at `path`.
  AppDossier read(const std::string& path, std::optional<std::int32_t> pid = std::nullopt) const;
  // The same with the processes seen running the program, newest first: the first of them that
  // still runs the file at `path` (or ran it before it was replaced) is the one compared. A
  // Flatpak's process, which names its program inside its sandbox (/app/...), has the file read
  // where its installation keeps it, once the kernel shows the process runs that very file.
  AppDossier read(const std::string& path, std::span<const std::int32_t> pids) const;

 private:
  struct State;
  Settings settings_;
  std::unique_ptr<State> state_;
};

// "7.88.1-10+deb12u5" gives 7.88.1 and 10+deb12u5; a version without a revision is all version.
std::pair<std::string, std::optional<std::string>> splitDebianVersion(const std::string& version);
// "public.app-category.developer-tools" and "developer-tools" give "Developer Tools"; a
// freedesktop main category ("AudioVideo", "Network") gives its words ("Audio & Video", "Network").
std::string categoryName(const std::string& type);

}  // namespace corvane
