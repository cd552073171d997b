#include "corvane/app/updates/SignedFeedUpdater.hpp"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/AptOrigins.hpp"
#include "corvane/platform/linux/HttpsFetch.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/updateinstall/UpdateInstall.hpp"
#include "corvane/updateinstall/UpdatePackage.hpp"

namespace corvane {
namespace {

constexpr const char* testSettingNames[] = {"CORVANE_UPDATE_FEED_URLS", "CORVANE_UPDATE_KEY_FILE",
                                            "CORVANE_UPDATE_CA_FILE", "CORVANE_UPDATE_INSTALL_PROGRAM",
                                            "CORVANE_UPDATE_APT_ROOT"};

// What a failed request means to the user.
std::string failureSentence(const HttpsResponse& response) {
  using Failure = HttpsResponse::Failure;
  switch (response.failure) {
    case Failure::none: return "The update server answered with status " + std::to_string(response.status) + ".";
    case Failure::untrusted: return "The update server's identity could not be verified.";
    case Failure::insecure: return "The update server's address is not a secure (https) address.";
    case Failure::unreachable: return "The update server could not be reached.";
    case Failure::cutShort: return "The download of the update was cut short.";
    default: return "The update could not be downloaded: " + response.reason + ".";
  }
}

HttpsRequest requestFor(const std::string& url, std::uint64_t maxBytes,
                        const std::optional<std::filesystem::path>& caFile, long connectTimeoutSeconds,
                        bool allowPlainHttp) {
  HttpsRequest request;
  request.url = url;
  request.maximumBytes = maxBytes;
  request.certificateAuthorities = caFile;
  request.connectTimeout = std::chrono::seconds(connectTimeoutSeconds);
  request.allowPlainHttp = allowPlainHttp;
  request.userAgent = "Corvane updater";
  return request;
}

// The folder exists as a real folder of ours that only we can enter; made so when missing.
std::expected<void, std::string> privateFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("The folder for downloaded updates could not be made.");
  }
  struct ::stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    return std::unexpected("The folder for downloaded updates can be reached by others, so nothing was downloaded.");
  }
  return {};
}

}  // namespace

UpdaterSettings UpdaterSettings::installed(std::string installedVersion) {
  return installed(std::move(installedVersion), ::getauxval(AT_SECURE) != 0);
}

UpdaterSettings UpdaterSettings::installed(std::string installedVersion, bool secureExecution) {
  UpdaterSettings settings;
  settings.installedVersion = std::move(installedVersion);
  // Without a cache folder (no home anywhere), a folder only this user can use: never a fixed name
  // in the shared temporary folder, which another user could make first and fill with a package.
  if (const auto cache = paths::cacheHome()) {
    settings.downloadFolder = *cache / "corvane" / "updates";
  } else if (const auto own = paths::privateDirectory()) {
    settings.downloadFolder = *own / "updates";
  }
  // Test settings, for a run against a feed, key and install program of a test's own. None of them
  // can make anything unsigned install: the key file must still be root's, and the install program
  // checks everything again as root against its own key, ignoring settings when pkexec runs it.
  if (secureExecution) {
    for (const char* name : testSettingNames) {
      if (std::getenv(name) != nullptr) {
        Logger("quillot.corvane", "updates")
            .error(std::string(name) + " is a setting for tests; the installed program refuses it.");
      }
    }
    return settings;
  }
  const auto absolute = [](const char* name) -> std::optional<std::filesystem::path> {
    const std::optional<std::string> value = testseams::value(name);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return std::filesystem::path(*value);
  };
  if (const auto urls = testseams::value("CORVANE_UPDATE_FEED_URLS"); urls && !urls->empty()) {
    std::vector<std::string> given;
    std::string_view rest(*urls);
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      if (space != 0) given.emplace_back(rest.substr(0, space));
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    if (!given.empty()) settings.feedURLs = std::move(given);
  }
  if (auto key = absolute("CORVANE_UPDATE_KEY_FILE")) settings.keyFile = *key;
  if (auto ca = absolute("CORVANE_UPDATE_CA_FILE")) settings.caFile = *ca;
  if (auto program = absolute("CORVANE_UPDATE_INSTALL_PROGRAM")) settings.installProgram = *program;
  if (auto apt = absolute("CORVANE_UPDATE_APT_ROOT")) settings.aptRoot = *apt;
  return settings;
}

std::expected<std::string, std::string> fetchBytes(const std::string& url, std::size_t maxBytes,
                                                   const std::optional<std::filesystem::path>& caFile,
                                                   long connectTimeoutSeconds, bool allowPlainHttp,
                                                   const std::atomic<bool>* stop) {
  HttpsRequest request = requestFor(url, maxBytes, caFile, connectTimeoutSeconds, allowPlainHttp);
  request.stop = stop;
  HttpsResponse response = httpsFetch(request);
  if (response.failure == HttpsResponse::Failure::cancelled) return std::unexpected("The check was stopped.");
  if (response.failure == HttpsResponse::Failure::tooLarge)
    return std::unexpected("The update feed is larger than allowed.");
  if (!response.ok()) return std::unexpected(failureSentence(response));
  return std::move(response.body);
}

SignedFeedUpdater::SignedFeedUpdater(UpdaterSettings settings, PrivilegedCommandPtr privileged)
    : settings_(std::move(settings)), privileged_(std::move(privileged)) {}

std::optional<std::string> SignedFeedUpdater::packageManagerSource() {
  const AptOrigins origins(settings_.aptRoot);
  const std::optional<AptOrigin> origin = origins.sourceOffering(updatePackageName);
  if (!origin) return std::nullopt;
  return origin->name.empty() ? origin->detail : origin->name;
}

std::expected<std::optional<UpdateItem>, std::string> SignedFeedUpdater::check() {
  auto key = UpdateSigningKey::load(settings_.keyFile, settings_.keyOwner);
  if (!key) return std::unexpected(key.error());
  std::string lastError = "No update server is set up.";
  for (const std::string& url : settings_.feedURLs) {
    auto feed = fetchBytes(url, UpdateFeedLimits::maxFeedBytes, settings_.caFile, settings_.connectTimeoutSeconds,
                           settings_.allowPlainHttp, &stopped_);
    if (!feed) {
      lastError = feed.error();
      continue;
    }
    auto signature = fetchBytes(url + ".sig", 1024, settings_.caFile, settings_.connectTimeoutSeconds,
                                settings_.allowPlainHttp, &stopped_);
    if (!signature) {
      lastError = signature.error();
      continue;
    }
    // A feed that answered but does not check is an error, not a reason to try the next host.
    auto items = readSignedFeed(*feed, *signature, *key, {.allowPlainHttp = settings_.allowPlainHttp});
    if (!items) return std::unexpected(items.error());
    return offeredUpdate(*items, settings_.installedVersion, *key);
  }
  return std::unexpected(lastError);
}

std::expected<std::filesystem::path, std::string> SignedFeedUpdater::download(const UpdateItem& item,
                                                                              const Progress& progress) {
  auto key = UpdateSigningKey::load(settings_.keyFile, settings_.keyOwner);
  if (!key) return std::unexpected(key.error());
  if (!itemSignatureChecks(item, *key)) {
    return std::unexpected("The update " + item.version + " is not signed with Corvane's signing key.");
  }
  if (auto folder = privateFolder(settings_.downloadFolder); !folder) return std::unexpected(folder.error());
  const std::filesystem::path part = settings_.downloadFolder / ("corvane_" + item.version + ".deb.part");
  const std::filesystem::path done = settings_.downloadFolder / ("corvane_" + item.version + ".deb");
  ::unlink(part.c_str());
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected("The update could not be saved.");
  // Never more bytes than were signed; a long download has no time limit but the stall limit.
  HttpsRequest request =
      requestFor(item.url, item.length, settings_.caFile, settings_.connectTimeoutSeconds, settings_.allowPlainHttp);
  request.timeout = std::chrono::seconds(0);
  request.outputFile = fd;
  request.stop = &stopped_;
  request.progress = [&progress, length = item.length](std::uint64_t received) {
    return !progress || progress(received, length);
  };
  const HttpsResponse response = httpsFetch(request);
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  auto fail = [&](std::string message) -> std::expected<std::filesystem::path, std::string> {
    ::unlink(part.c_str());
    return std::unexpected(std::move(message));
  };
  using Failure = HttpsResponse::Failure;
  if (response.failure == Failure::cancelled) return fail("The download was cancelled.");
  if (response.failure == Failure::tooLarge) return fail("The update package is larger than the update said.");
  if (response.failure == Failure::writeFailed || !synced) {
    return fail("The update could not be saved: the disk may be full.");
  }
  if (!response.ok()) return fail(failureSentence(response));
  const HashedCopy hashed{response.received, response.sha256};
  if (auto checked = checkPackage(part, hashed, item, *key, settings_.dpkgDeb); !checked) {
    return fail(checked.error());
  }
  if (::rename(part.c_str(), done.c_str()) != 0) return fail("The update could not be saved.");
  return done;
}

std::expected<void, PrivilegedCommandError> SignedFeedUpdater::install(const std::filesystem::path& package,
                                                                       const UpdateItem& item) {
  if (!privileged_) return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, ""});
  std::vector<std::string> command{settings_.installProgram.string()};
  const std::vector<std::string> arguments = installArguments({package, item});
  command.insert(command.end(), arguments.begin(), arguments.end());
  return privileged_->run(command);
}

}  // namespace corvane
