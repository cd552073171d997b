#pragma once
// The install program's work, as root: the package the user's process downloaded could be
// swapped before root reads it, so it is copied into a root-owned folder first and every check is
// made again on that copy, which nobody else can change, before apt-get installs it.
//
// Its argument vector is fixed (installArguments), never a shell line.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/updateinstall/UpdateFeed.hpp"

namespace corvane {

inline constexpr const char* updateInstallProgram = "/usr/libexec/corvane/corvane-update-install";

struct UpdateInstallRequest {
  std::filesystem::path package;
  UpdateItem item;
};

// --package P --version V --url U --length N --sha256 H --signature S, in this order.
std::vector<std::string> installArguments(const UpdateInstallRequest& request);
std::expected<UpdateInstallRequest, std::string> parseInstallArguments(const std::vector<std::string>& arguments);

struct UpdateInstallSettings {
  std::filesystem::path keyFile = UpdateSigningKey::installedPath;
  // The root-owned folder the copy is made in (made 0700 when missing).
  std::filesystem::path stagingFolder = "/var/lib/corvane/system/update";
  std::filesystem::path aptGet = "/usr/bin/apt-get";
  std::filesystem::path dpkgDeb = "/usr/bin/dpkg-deb";

  // The installed places; under pkexec nothing of the environment is taken. Otherwise (tests)
  // CORVANE_UPDATE_KEY_FILE, CORVANE_SYSTEM_DIR and CORVANE_UPDATE_APT_GET move them.
  static UpdateInstallSettings fromEnvironment();
};

enum class UpdateInstallStatus { installed = 0, badArguments = 2, refused = 3, installFailed = 4 };

struct UpdateInstallOutcome {
  UpdateInstallStatus status = UpdateInstallStatus::installed;
  // A sentence for the user; empty when installed.
  std::string message;
};

// Must run as root: anything else is refused before a file is touched.
UpdateInstallOutcome installUpdate(const UpdateInstallRequest& request, const UpdateInstallSettings& settings);

}  // namespace corvane
