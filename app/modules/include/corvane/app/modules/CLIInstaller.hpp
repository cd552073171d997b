#pragma once
// The command-line tool's link in the shell's path: "/usr/local/bin/corvanectl" pointing at the
// packaged tool, "/usr/lib/corvane/corvanectl", whatever folder the application runs from. The
// link is made (often as root) only while the tool is a regular file that only root can change,
// in folders that only root can change from "/" down: a link to a tool that a user could replace
// would hand every later `corvanectl` run, root's included, to that user. The installer reads
// what is at the link's place, creates or repairs the link, and removes it when it is the
// application's; a file of someone else's is never removed. When the owner cannot write to the
// link's folder, the change runs with an administrator's rights (PrivilegedCommand: fixed
// argument vectors, never a shell line). Main thread only; install and removal are synchronous;
// a refusal or failure is the sentence in lastError.

#include <sys/stat.h>

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvane/platform/PrivilegedCommand.hpp"

namespace corvane {

namespace CLIInstall {

inline constexpr const char* linkFolder = "/usr/local/bin";
inline constexpr const char* linkPath = "/usr/local/bin/corvanectl";
// Where the package installs the tool; the only tool the link is made to.
inline constexpr const char* packagedToolPath = "/usr/lib/corvane/corvanectl";
// Ends the tool's path in an installed application folder (another copy of the application).
inline constexpr const char* appCopySuffix = "/lib/corvane/corvanectl";

// lstat(2) of one place, or none when it cannot be read; tests give a stand-in filesystem.
using FileLookup = std::function<std::optional<struct ::stat>(const std::filesystem::path&)>;
std::optional<struct ::stat> lstatLookup(const std::filesystem::path& path);

// Why `tool` must not be linked, as the end of a sentence ("/home/kim/corvanectl is not owned by
// root"), or none when it is a regular file owned by root that neither group nor others may write,
// in real folders (no links) likewise from "/" down.
std::optional<std::string> untrustedToolReason(const std::filesystem::path& tool, const FileLookup& lookUp);
// The sentence shown for that reason.
std::string refusalText(const std::string& reason);

struct Stale {
  std::string target;
  bool operator==(const Stale&) const = default;
};
struct NotInstalled {
  bool operator==(const NotInstalled&) const = default;
};
struct Installed {
  bool operator==(const Installed&) const = default;
};
struct Foreign {
  bool operator==(const Foreign&) const = default;
};
// What is at the link's place.
using Status = std::variant<Stale, NotInstalled, Installed, Foreign>;
std::string text(const Status& status);

// The privileged commands that link `tool` at `link`: the folder made first when it is missing.
std::vector<std::vector<std::string>> installCommands(const std::string& tool, const std::filesystem::path& link,
                                                      bool folderExists);
std::vector<std::string> removeCommand(const std::filesystem::path& link);

}  // namespace CLIInstall

class CLIInstaller : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* missingToolText = "This build of Corvane does not include corvanectl.";
  static constexpr const char* notLinkedText = "corvanectl was not linked into /usr/local/bin.";
  static constexpr const char* cancelledText = "Cancelled.";
  static constexpr const char* privilegedFailureText = "Could not change /usr/local/bin.";

  // `tool` and `link`: the packaged tool and the link's place (tests put their own). `lookUp`:
  // what the trust check of the tool reads (tests give a stand-in for root's ownership).
  explicit CLIInstaller(PrivilegedCommandPtr privileged, std::filesystem::path tool = CLIInstall::packagedToolPath,
                        std::filesystem::path link = CLIInstall::linkPath,
                        CLIInstall::FileLookup lookUp = CLIInstall::lstatLookup, QObject* parent = nullptr);

  const CLIInstall::Status& status() const { return status_; }
  const std::filesystem::path& link() const { return link_; }
  const std::optional<std::string>& lastError() const { return lastError_; }

  void refreshStatus();
  // True when the link is the application's afterwards. Refused, before anything runs, when the
  // tool is missing or could be changed by someone other than root.
  bool install();
  // True when nothing of the application's is left at the link's place.
  bool uninstall();
  // Runs one privileged command; a failure is kept in lastError.
  bool runPrivileged(const std::vector<std::string>& command);

  // Whether the owner may change the link's folder directly; access(2) unless a test says.
  std::function<bool(const std::filesystem::path& folder)> isWritable;

 Q_SIGNALS:
  void statusChanged();
  void lastErrorChanged();

 private:
  void setStatus(CLIInstall::Status value);
  void setLastError(std::optional<std::string> value);
  bool folderWritable() const;

  std::string tool_;
  PrivilegedCommandPtr privileged_;
  std::filesystem::path link_;
  CLIInstall::FileLookup lookUp_;
  CLIInstall::Status status_ = CLIInstall::NotInstalled{};
  std::optional<std::string> lastError_;
};

}  // namespace corvane
