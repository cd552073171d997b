#include "corvane/app/modules/CLIInstaller.hpp"

#include <unistd.h>

#include <system_error>

#include "corvane/platform/helpers/FileTrust.hpp"

namespace corvane {

namespace CLIInstall {

std::optional<struct ::stat> lstatLookup(const std::filesystem::path& path) {
  struct ::stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

std::optional<std::string> untrustedToolReason(const std::filesystem::path& tool, const FileLookup& lookUp) {
  if (!tool.is_absolute()) return tool.string() + " is not an absolute path";
  // Each place from "/" down to the tool itself: any of them that a user could change lets that
  // user put another program where the link points.
  std::vector<std::filesystem::path> places{tool.root_path()};
  for (const std::filesystem::path& part : tool.relative_path()) {
    if (part.empty() || part == "." || part == "..") return tool.string() + " is not a plain path";
    places.push_back(places.back() / part);
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::filesystem::path& place = places[i];
    const bool isTool = i + 1 == places.size();
    const std::optional<struct ::stat> info = lookUp(place);
    if (!info) return place.string() + " cannot be read";
    if (S_ISLNK(info->st_mode)) return place.string() + " is a symbolic link";
    if (isTool && !S_ISREG(info->st_mode)) return place.string() + " is not a regular file";
    if (!isTool && !S_ISDIR(info->st_mode)) return place.string() + " is not a folder";
    if (info->st_uid != 0) return place.string() + " is not owned by root";
    if (!filetrust::isGuarded(*info, 0)) return place.string() + " can be changed by users other than root";
  }
  return std::nullopt;
}

std::string refusalText(const std::string& reason) {
  return "corvanectl was not linked into /usr/local/bin: only a corvanectl that root installed and alone can change "
         "is linked, and " +
         reason + ".";
}

std::string text(const Status& status) {
  if (const auto* stale = std::get_if<Stale>(&status)) return "stale(" + stale->target + ")";
  if (std::holds_alternative<Installed>(status)) return "installed";
  if (std::holds_alternative<Foreign>(status)) return "foreign";
  return "notInstalled";
}

std::vector<std::vector<std::string>> installCommands(const std::string& tool, const std::filesystem::path& link,
                                                      bool folderExists) {
  std::vector<std::vector<std::string>> commands;
  if (!folderExists) commands.push_back({"/bin/mkdir", "-p", "--", link.parent_path().string()});
  // -n: a link to a folder at the place is replaced, not followed; "--" ends the options, so a
  // path can never be read as one.
  commands.push_back({"/bin/ln", "-sfn", "--", tool, link.string()});
  return commands;
}

std::vector<std::string> removeCommand(const std::filesystem::path& link) {
  return {"/bin/rm", "-f", "--", link.string()};
}

}  // namespace CLIInstall

CLIInstaller::CLIInstaller(PrivilegedCommandPtr privileged, std::filesystem::path tool, std::filesystem::path link,
                           CLIInstall::FileLookup lookUp, QObject* parent)
    : QObject(parent),
      tool_(tool.string()),
      privileged_(std::move(privileged)),
      link_(std::move(link)),
      lookUp_(lookUp ? std::move(lookUp) : CLIInstall::FileLookup(CLIInstall::lstatLookup)) {
  refreshStatus();
}

void CLIInstaller::refreshStatus() {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link_, error);
  if (!error) {
    const std::string text = target.string();
    if (text == tool_) {
      setStatus(CLIInstall::Installed{});
    } else if (text.ends_with(CLIInstall::appCopySuffix)) {
      setStatus(CLIInstall::Stale{text});
    } else {
      setStatus(CLIInstall::Foreign{});
    }
    return;
  }
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(link_, error));
  setStatus(exists ? CLIInstall::Status(CLIInstall::Foreign{}) : CLIInstall::Status(CLIInstall::NotInstalled{}));
}

bool CLIInstaller::folderWritable() const {
  if (isWritable) return isWritable(link_.parent_path());
  return ::access(link_.parent_path().c_str(), W_OK) == 0;
}

bool CLIInstaller::install() {
  setLastError(std::nullopt);
  if (::access(tool_.c_str(), X_OK) != 0 || !std::filesystem::is_regular_file(tool_)) {
    setLastError(std::string(missingToolText));
    return false;
  }
  if (const auto reason = CLIInstall::untrustedToolReason(tool_, lookUp_)) {
    setLastError(CLIInstall::refusalText(*reason));
    return false;
  }
  refreshStatus();
  if (std::holds_alternative<CLIInstall::Installed>(status_)) return true;

  bool direct = false;
  if (folderWritable()) {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
    std::error_code made;
    std::filesystem::create_symlink(tool_, link_, made);
    direct = !made;
  }
  if (direct) {
    refreshStatus();
  } else {
    std::error_code ignored;
    bool ran = true;
    for (const auto& command :
         CLIInstall::installCommands(tool_, link_, std::filesystem::is_directory(link_.parent_path(), ignored))) {
      if (!runPrivileged(command)) {
        ran = false;
        break;
      }
    }
    refreshStatus();
    if (!ran) return std::holds_alternative<CLIInstall::Installed>(status_);
  }
  if (!std::holds_alternative<CLIInstall::Installed>(status_)) setLastError(std::string(notLinkedText));
  return std::holds_alternative<CLIInstall::Installed>(status_);
}

bool CLIInstaller::uninstall() {
  setLastError(std::nullopt);
  refreshStatus();
  if (std::holds_alternative<CLIInstall::NotInstalled>(status_) ||
      std::holds_alternative<CLIInstall::Foreign>(status_)) {
    return true;
  }
  bool direct = false;
  if (folderWritable()) {
    std::error_code error;
    direct = std::filesystem::remove(link_, error) && !error;
  }
  if (direct) {
    refreshStatus();
  } else {
    const bool ran = runPrivileged(CLIInstall::removeCommand(link_));
    refreshStatus();
    if (!ran) return false;
  }
  return std::holds_alternative<CLIInstall::NotInstalled>(status_);
}

bool CLIInstaller::runPrivileged(const std::vector<std::string>& command) {
  if (!privileged_) return false;
  const auto outcome = privileged_->run(command);
  if (outcome) return true;
  if (outcome.error().kind == PrivilegedCommandError::Kind::cancelled) {
    setLastError(std::string(cancelledText));
  } else {
    setLastError(outcome.error().message.empty() ? std::string(privilegedFailureText) : outcome.error().message);
  }
  return false;
}

void CLIInstaller::setStatus(CLIInstall::Status value) {
  if (status_ == value) return;
  status_ = std::move(value);
  Q_EMIT statusChanged();
}

void CLIInstaller::setLastError(std::optional<std::string> value) {
  if (lastError_ == value) return;
  lastError_ = std::move(value);
  Q_EMIT lastErrorChanged();
}

}  // namespace corvane
