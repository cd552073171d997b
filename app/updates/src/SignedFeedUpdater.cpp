#include "corvane/app/updates/SignedFeedUpdater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/AptOrigins.hpp"
#include "corvane/updateinstall/UpdateInstall.hpp"
#include "corvane/updateinstall/UpdatePackage.hpp"

namespace corvane {
namespace {

void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Easy {
  CURL* handle = curl_easy_init();
  ~Easy() {
    if (handle) curl_easy_cleanup(handle);
  }
};

// What every request of ours sets: TLS verified, redirects only to https, bounded waiting.
void configure(CURL* curl, const std::string& url, const std::optional<std::filesystem::path>& caFile,
               long connectTimeoutSeconds, bool allowPlainHttp) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile->c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowPlainHttp ? "https,http" : "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  // A transfer slower than 1 kB/s for 30 s is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Corvane updater");
}

std::string failureSentence(CURLcode code, long status) {
  if (code == CURLE_OK) return "The update server answered with status " + std::to_string(status) + ".";
  if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CONNECT_ERROR) {
    return "The update server's identity could not be verified.";
  }
  if (code == CURLE_UNSUPPORTED_PROTOCOL) return "The update server's address is not a secure (https) address.";
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT) {
    return "The update server could not be reached.";
  }
  if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR) return "The download of the update was cut short.";
  return std::string("The update could not be downloaded: ") + curl_easy_strerror(code) + ".";
}

struct MemorySink {
  std::string bytes;
  std::size_t limit = 0;
  bool tooLarge = false;
};

std::size_t toMemory(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<MemorySink*>(user);
  const std::size_t n = size * count;
  if (sink->bytes.size() + n > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  sink->bytes.append(data, n);
  return n;
}

struct FileSink {
  int fd = -1;
  std::uint64_t limit = 0;
  std::uint64_t received = 0;
  Sha256 hash;
  bool tooLarge = false;
  bool writeFailed = false;
  const Updater::Progress* progress = nullptr;
  bool cancelled = false;
};

std::size_t toFile(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const std::size_t n = size * count;
  if (sink->received + n > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  sink->hash.update(std::span<const std::uint8_t>(bytes, n));
  std::size_t done = 0;
  while (done < n) {
    const ssize_t written = ::write(sink->fd, bytes + done, n - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<std::size_t>(written);
  }
  sink->received += n;
  if (sink->progress && *sink->progress && !(*sink->progress)(sink->received, sink->limit)) {
    sink->cancelled = true;
    return 0;
  }
  return n;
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
  UpdaterSettings settings;
  settings.installedVersion = std::move(installedVersion);
  std::filesystem::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    cache = std::filesystem::path("/tmp") / ("corvane-" + std::to_string(::geteuid()));
  }
  settings.downloadFolder = cache / "corvane" / "updates";
  return settings;
}

std::expected<std::string, std::string> fetchBytes(const std::string& url, std::size_t maxBytes,
                                                   const std::optional<std::filesystem::path>& caFile,
                                                   long connectTimeoutSeconds, bool allowPlainHttp) {
  initialiseCurl();
  Easy easy;
  if (!easy.handle) return std::unexpected("The update server could not be reached.");
  configure(easy.handle, url, caFile, connectTimeoutSeconds, allowPlainHttp);
  curl_easy_setopt(easy.handle, CURLOPT_TIMEOUT, 30L);
  MemorySink sink;
  sink.limit = maxBytes;
  curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, toMemory);
  curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(easy.handle);
  long status = 0;
  curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
  if (sink.tooLarge) return std::unexpected("The update feed is larger than allowed.");
  if (code != CURLE_OK || status < 200 || status > 299) return std::unexpected(failureSentence(code, status));
  return std::move(sink.bytes);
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
                           settings_.allowPlainHttp);
    if (!feed) {
      lastError = feed.error();
      continue;
    }
    auto signature =
        fetchBytes(url + ".sig", 1024, settings_.caFile, settings_.connectTimeoutSeconds, settings_.allowPlainHttp);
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
  FileSink sink;
  sink.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (sink.fd < 0) return std::unexpected("The update could not be saved.");
  sink.limit = item.length;
  sink.progress = &progress;

  initialiseCurl();
  Easy easy;
  CURLcode code = CURLE_FAILED_INIT;
  long status = 0;
  if (easy.handle) {
    configure(easy.handle, item.url, settings_.caFile, settings_.connectTimeoutSeconds, settings_.allowPlainHttp);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &sink);
    code = curl_easy_perform(easy.handle);
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
  }
  const bool synced = ::fsync(sink.fd) == 0;
  ::close(sink.fd);
  auto fail = [&](std::string message) -> std::expected<std::filesystem::path, std::string> {
    ::unlink(part.c_str());
    return std::unexpected(std::move(message));
  };
  if (sink.cancelled) return fail("The download was cancelled.");
  if (sink.tooLarge) return fail("The update package is larger than the update said.");
  if (sink.writeFailed || !synced) return fail("The update could not be saved: the disk may be full.");
  if (code != CURLE_OK || status < 200 || status > 299) return fail(failureSentence(code, status));
  const HashedCopy hashed{sink.received, sha256Hex(sink.hash.finish())};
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
