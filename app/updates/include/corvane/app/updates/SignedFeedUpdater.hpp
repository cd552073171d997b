#pragma once
// Our updater: it fetches `appcast.json` and its signature from our update server (or its
// fallback host), checks both against the package's root-owned key before reading the feed,
// downloads the offered package (HttpsFetch, TLS verified) into a 0700 folder of the user's,
// hashing as it streams and never taking more bytes than were signed, checks it, and hands it to
// the install program through pkexec.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/updates/Updater.hpp"
#include "corvane/platform/PrivilegedCommand.hpp"

namespace corvane {

struct UpdaterSettings {
  static constexpr const char* primaryFeedURL = "https://updates.quillot.net/corvane/appcast.json";
  static constexpr const char* fallbackFeedURL = "https://updates-fallback.quillot.net/corvane/appcast.json";

  // Asked in order; the next one when one does not answer.
  std::vector<std::string> feedURLs{primaryFeedURL, fallbackFeedURL};
  std::filesystem::path keyFile = UpdateSigningKey::installedPath;
  uid_t keyOwner = 0;
  std::filesystem::path downloadFolder;
  // A PEM of certificate authorities trusted instead of the system's (tests, private mirrors).
  std::optional<std::filesystem::path> caFile;
  bool allowPlainHttp = false;
  std::string installedVersion;
  // Where apt's records are (a folder laid out like "/"); empty: this machine's.
  std::filesystem::path aptRoot;
  std::filesystem::path installProgram = "/usr/libexec/corvane/corvane-update-install";
  std::filesystem::path dpkgDeb = "/usr/bin/dpkg-deb";
  long connectTimeoutSeconds = 10;

  // The installed places; the download folder under the user's cache folder
  // ($XDG_CACHE_HOME/corvane/updates, else ~/.cache/corvane/updates; with no home, "updates" in
  // the user's private folder, paths::privateDirectory). Test settings, absolute
  // paths only: CORVANE_UPDATE_FEED_URLS (addresses, blank-separated), CORVANE_UPDATE_KEY_FILE
  // (still root's), CORVANE_UPDATE_CA_FILE, CORVANE_UPDATE_INSTALL_PROGRAM, CORVANE_UPDATE_APT_ROOT.
  // The installed program starts set-group-ID, a secure execution: there the test settings are
  // refused (logged, and the installed places kept), since its caller's environment is not its own.
  static UpdaterSettings installed(std::string installedVersion);
  static UpdaterSettings installed(std::string installedVersion, bool secureExecution);
};

class SignedFeedUpdater final : public Updater {
 public:
  SignedFeedUpdater(UpdaterSettings settings, PrivilegedCommandPtr privileged);

  std::optional<std::string> packageManagerSource() override;
  std::expected<std::optional<UpdateItem>, std::string> check() override;
  std::expected<std::filesystem::path, std::string> download(const UpdateItem& item, const Progress& progress) override;
  std::expected<void, PrivilegedCommandError> install(const std::filesystem::path& package,
                                                      const UpdateItem& item) override;
  std::string installedVersion() const override { return settings_.installedVersion; }
  void stop() override { stopped_ = true; }

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
  PrivilegedCommandPtr privileged_;
  std::atomic<bool> stopped_{false};
};

// Bytes of one address, at most `maxBytes`, over https with TLS verified (`caFile` instead of the
// system's authorities when given; plain http only with `allowPlainHttp`); an error sentence
// otherwise.
std::expected<std::string, std::string> fetchBytes(const std::string& url, std::size_t maxBytes,
                                                   const std::optional<std::filesystem::path>& caFile,
                                                   long connectTimeoutSeconds, bool allowPlainHttp = false,
                                                   const std::atomic<bool>* stop = nullptr);

}  // namespace corvane
