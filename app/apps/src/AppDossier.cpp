#include "corvane/app/apps/AppDossier.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "corvane/app/apps/StoreProgramFacts.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/AptOrigins.hpp"
#include "corvane/platform/linux/ElfFacts.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProgramOrigins.hpp"

namespace corvane {
namespace {

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

double seconds(const struct ::timespec& time) { return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9; }

struct PackageRecord {
  std::string version;
  std::string architecture;
  std::string maintainer;
  std::string description;
};

// The installed package's stanza of dpkg's status file.
std::optional<PackageRecord> packageRecord(const std::filesystem::path& status, const std::string& qualified) {
  std::string name = qualified, architecture;
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    architecture = name.substr(colon + 1);
    name.resize(colon);
  }
  std::ifstream in(status);
  std::string line;
  std::map<std::string, std::string> fields;
  std::string last;
  const auto matches = [&]() -> std::optional<PackageRecord> {
    if (fields["Package"] != name) return std::nullopt;
    if (!architecture.empty() && fields["Architecture"] != architecture && fields["Architecture"] != "all") {
      return std::nullopt;
    }
    if (fields["Status"].find(" installed") == std::string::npos) return std::nullopt;
    return PackageRecord{fields["Version"], fields["Architecture"], fields["Maintainer"], fields["Description"]};
  };
  while (std::getline(in, line)) {
    if (trimmed(line).empty()) {
      if (std::optional<PackageRecord> found = matches()) return found;
      fields.clear();
      continue;
    }
    if (line[0] == ' ' || line[0] == '\t') continue;  // continuation lines: only first lines are used
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    fields[line.substr(0, colon)] = trimmed(std::string_view(line).substr(colon + 1));
  }
  return matches();
}

// "Jane Doe <jane@example.org>" gives Jane Doe.
std::string withoutAddress(const std::string& maintainer) {
  const std::size_t open = maintainer.find('<');
  std::string name = trimmed(std::string_view(maintainer).substr(0, open));
  return name.empty() ? maintainer : name;
}

// The first holder of a machine-readable copyright file ("Copyright: 1996 - 2023, Daniel Stenberg").
std::optional<std::string> copyrightOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  bool inField = false;
  for (int lines = 0; std::getline(in, line) && lines < 400; ++lines) {
    if (line.starts_with("Copyright:")) {
      std::string value = trimmed(std::string_view(line).substr(10));
      if (!value.empty()) return "Copyright " + value;
      inField = true;
      continue;
    }
    if (inField) {
      std::string value = trimmed(line);
      if (!value.empty() && (line[0] == ' ' || line[0] == '\t')) return "Copyright " + value;
      inField = false;
    }
  }
  return std::nullopt;
}

std::string procPath(std::int32_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// Whether the process runs the file at `path`, or ran it before it was replaced or removed (the
// kernel then adds " (deleted)" to the name). A pid the program's process had once may be another
// program's by now: that one runs something else.
bool runsFile(std::int32_t pid, const std::string& path) {
  std::error_code error;
  const std::string shown = std::filesystem::read_symlink(procPath(pid, "exe"), error).string();
  return !error && !path.empty() && (shown == path || shown == path + " (deleted)");
}

// A Flatpak's user installation, for a program of the account reading.
std::optional<std::filesystem::path> userFlatpakInstallation() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / ".local/share/flatpak";
}

// An INI group's key, as .flatpak-info writes it.
std::string iniValue(std::string_view text, std::string_view group, std::string_view key) {
  bool inGroup = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      inGroup = line == "[" + std::string(group) + "]";
    } else if (inGroup && line.starts_with(std::string(key) + "=")) {
      return trimmed(std::string_view(line).substr(key.size() + 1));
    }
  }
  return {};
}

// The file a sandboxed Flatpak process runs, where its installation keeps it: inside its sandbox
// the program is /app/..., and the sandbox's /.flatpak-info says which deployment /app is. The
// process's own namespace could forge that file, so it only points the way: the deployment must
// lie in an installation's folder of the application it names, and the kernel must show the
// process running that very file (the device and inode behind /proc/PID/exe).
std::optional<std::string> flatpakHostPath(const std::string& sandboxed, std::int32_t pid,
                                           const ProgramFileFactsSettings& files) {
  if (!sandboxed.starts_with("/app/")) return std::nullopt;
  const std::expected<std::string, int> info = readAtMost(procPath(pid, "root/.flatpak-info"), 1 << 16);
  if (!info) return std::nullopt;
  const std::string id = iniValue(*info, "Application", "name");
  const std::string appPath = iniValue(*info, "Instance", "app-path");
  if (id.empty() || id.find('/') != std::string::npos || id.starts_with('.') || !appPath.starts_with('/')) {
    return std::nullopt;
  }
  std::error_code error;
  const std::filesystem::path deployed = std::filesystem::canonical(appPath, error);
  if (error) return std::nullopt;
  std::vector<std::filesystem::path> installations{files.flatpakSystem};
  if (const auto user = userFlatpakInstallation()) installations.push_back(*user);
  bool inInstallation = false;
  for (const std::filesystem::path& installation : installations) {
    const std::filesystem::path apps = std::filesystem::weakly_canonical(installation / "app" / id, error);
    inInstallation = inInstallation || (!error && deployed.string().starts_with(apps.string() + "/"));
  }
  if (!inInstallation) return std::nullopt;
  const std::string host = deployed.string() + sandboxed.substr(4);
  struct ::stat running {
  }, kept{};
  if (::stat(procPath(pid, "exe").c_str(), &running) != 0 || ::stat(host.c_str(), &kept) != 0) return std::nullopt;
  if (running.st_dev != kept.st_dev || running.st_ino != kept.st_ino) return std::nullopt;
  return host;
}

// A store's own facts fill what dpkg could not say of its program.
void fillFrom(AppDossier& dossier, const std::optional<StoreProgramFacts>& facts) {
  if (!facts) return;
  if (!dossier.version) dossier.version = facts->version;
  if (!dossier.build) dossier.build = facts->build;
  if (!dossier.developer) dossier.developer = facts->developer;
  if (!dossier.summary) dossier.summary = facts->summary;
}

}  // namespace

std::string AppDossier::originLabel() const {
  switch (origin) {
    case Origin::invalid: return "Does not match its record: " + originDetail;
    case Origin::distribution: return "Debian system software";
    case Origin::storeProgram: return originDetail == "Snap" ? "Snap Store program" : "Flatpak store program";
    case Origin::signedRepository: return "Package from a signed repository: " + originDetail;
    case Origin::namedInIdentityList: return "Named by this computer's identity list";
    case Origin::unlistedPackage: return "Package installed from a file";
    case Origin::userChangeable: return "A file your account can change";
    case Origin::unsignedRepository: return "Package from an unsigned repository: " + originDetail;
    case Origin::unsignedProgram: return "Not signed";
  }
  return "Not signed";
}

std::optional<std::string> AppDossier::versionText() const {
  if (version && build && *version != *build) return *version + " (" + *build + ")";
  if (version) return version;
  return build;
}

std::pair<std::string, std::optional<std::string>> splitDebianVersion(const std::string& version) {
  const std::size_t dash = version.rfind('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == version.size()) return {version, std::nullopt};
  return {version.substr(0, dash), version.substr(dash + 1)};
}

std::string categoryName(const std::string& type) {
  static const std::map<std::string, std::string> freedesktop = {
      {"AudioVideo", "Audio & Video"}, {"Audio", "Audio"},         {"Video", "Video"},
      {"Development", "Development"},  {"Education", "Education"}, {"Game", "Games"},
      {"Graphics", "Graphics"},        {"Network", "Network"},     {"Office", "Office"},
      {"Science", "Science"},          {"Settings", "Settings"},   {"System", "System"},
      {"Utility", "Utilities"},
  };
  if (auto found = freedesktop.find(type); found != freedesktop.end()) return found->second;
  std::string text = type;
  for (std::size_t at; (at = text.find("public.app-category.")) != std::string::npos;) text.erase(at, 20);
  std::string words;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t dash = std::min(text.find('-', start), text.size());
    std::string part = text.substr(start, dash - start);
    if (!part.empty()) {
      part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
      if (!words.empty()) words += ' ';
      words += part;
    }
    start = dash + 1;
  }
  return words;
}

struct AppDossierReader::State {
  explicit State(const Settings& settings) : identity(settings.identity), apt(settings.aptRoot) {}
  ProcCodeIdentitySource identity;
  AptOrigins apt;
};

AppDossierReader::Settings AppDossierReader::Settings::fromEnvironment() {
  Settings settings;
  settings.identity = ProcCodeIdentitySource::Settings::fromEnvironment();
  settings.dpkgDirectory = settings.identity.dpkgInfoDirectory.parent_path();
  return settings;
}

AppDossierReader::AppDossierReader(Settings settings)
    : settings_(std::move(settings)), state_(std::make_unique<State>(settings_)) {}

AppDossierReader::~AppDossierReader() = default;

AppDossier AppDossierReader::read(const std::string& path, std::span<const std::int32_t> pids) const {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  for (const std::int32_t pid : pids) {
    if (pid <= 0) continue;
    if (runsFile(pid, path) || (!error && runsFile(pid, canonical.string()))) {
      if (const std::optional<std::string> host = flatpakHostPath(path, pid, settings_.files)) return read(*host, pid);
      return read(path, pid);
    }
  }
  return read(path);
}

AppDossier AppDossierReader::read(const std::string& path, std::optional<std::int32_t> pid) const {
  AppDossier dossier;
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  dossier.executablePath = error ? path : canonical.string();

  if (settings_.entryFor) {
    if (std::optional<AppDossierEntry> entry = settings_.entryFor(dossier.executablePath)) {
      dossier.desktopEntryPath = entry->path;
      if (!entry->id.empty()) dossier.desktopEntryID = entry->id;
      dossier.name = entry->name;
      dossier.summary = entry->comment;
      if (entry->mainCategory) dossier.category = categoryName(*entry->mainCategory);
    }
  }

  const FileDescriptor fd(::open(dossier.executablePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct ::stat info {};
  const bool opened = fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
  ProgramFileFacts files;
  if (opened) {
    dossier.executableSize = static_cast<std::int64_t>(info.st_size);
    dossier.modified = seconds(info.st_mtim);
    struct ::statx born {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME)) {
      dossier.created = static_cast<double>(born.stx_btime.tv_sec) + born.stx_btime.tv_nsec / 1e9;
    }
    const ElfFacts elf = readElfFacts(fd.get());
    dossier.elf = elf.elf;
    dossier.architectures = elf.architectures;
    dossier.pie = elf.pie;
    dossier.fullRelro = elf.fullRelro;
    dossier.stackProtector = elf.stackProtector;
    dossier.scriptInterpreter = elf.scriptInterpreter;
    files = readProgramFileFacts(dossier.executablePath, fd.get(), info, pid, settings_.files);
    if (files.downloadedFrom) dossier.downloadedFrom.push_back(*files.downloadedFrom);
    dossier.entitlements = files.privileges;
    if (files.appArmorProfile) dossier.sandbox = "AppArmor profile " + *files.appArmorProfile;
    if (files.store == ProgramFileFacts::Store::flatpak) dossier.sandbox = "Flatpak sandbox";
    if (files.store == ProgramFileFacts::Store::snap) dossier.sandbox = "Snap confinement";
    if (!dossier.desktopEntryID && files.storeAppID) dossier.desktopEntryID = files.storeAppID;
  }
  if (pid) {
    struct ::stat running {};
    const std::string exe = "/proc/" + std::to_string(*pid) + "/exe";
    if (::stat(exe.c_str(), &running) == 0) {
      dossier.replacedSinceStart =
          !opened || running.st_nlink == 0 || running.st_dev != info.st_dev || running.st_ino != info.st_ino;
    }
  }

  using Record = ProcCodeIdentitySource::FileExamination::Record;
  std::optional<ProcCodeIdentitySource::FileExamination> examined;
  if (opened) examined = state_->identity.examineFile(dossier.executablePath);
  if (examined) {
    dossier.sha256 = examined->identity.cdhash;
    dossier.signingID = examined->identity.signingIdentifier;
    dossier.teamID = examined->identity.teamIdentifier;
  }

  std::optional<AptOrigin> apt;
  if (examined && examined->package) {
    const std::string& package = *examined->package;
    const std::string shortName(DpkgDatabase::packageName(package));
    if (std::optional<PackageRecord> record = packageRecord(settings_.dpkgDirectory / "status", package)) {
      auto [upstream, revision] = splitDebianVersion(record->version);
      dossier.version = upstream;
      dossier.build = revision;
      if (!record->maintainer.empty()) dossier.developer = withoutAddress(record->maintainer);
      if (!dossier.summary && !record->description.empty()) dossier.summary = record->description;
      dossier.package =
          shortName + " " + record->version + (record->architecture.empty() ? "" : " (" + record->architecture + ")");
    }
    dossier.copyright = copyrightOf(settings_.docDirectory / shortName / "copyright");
    struct ::stat list {};
    if (::stat((settings_.dpkgDirectory / "info" / (package + ".list")).c_str(), &list) == 0 ||
        ::stat((settings_.dpkgDirectory / "info" / (shortName + ".list")).c_str(), &list) == 0) {
      dossier.installedAt = seconds(list.st_mtim);
    }
    if (examined->dpkg == Record::matches) apt = state_->apt.originOfInstalled(package);
    if (apt && apt->kind != AptOrigin::Kind::notListed) {
      dossier.source = apt->name + (apt->detail.empty() ? "" : ", " + apt->detail);
    }
  }

  if (files.store == ProgramFileFacts::Store::snap) {
    fillFrom(dossier, readSnapFacts(dossier.executablePath, settings_.files.snapRoot, settings_.snapdDirectory));
  } else if (files.store == ProgramFileFacts::Store::flatpak) {
    std::optional<StoreProgramFacts> facts = readFlatpakFacts(dossier.executablePath, settings_.files.flatpakSystem);
    if (!facts) {
      if (const auto user = userFlatpakInstallation()) facts = readFlatpakFacts(dossier.executablePath, *user);
    }
    fillFrom(dossier, facts);
  }

  ProgramOriginFinding found = judgeProgramOrigin(examined, opened, files, apt);
  dossier.origin = found.origin;
  dossier.originDetail = std::move(found.detail);
  return dossier;
}

}  // namespace corvane
