#include "corvane/app/blocklists/BlocklistFeed.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <variant>

#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/HttpsFetch.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/shared/blocklist/BlocklistFeedManifest.hpp"
#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane {
namespace {

std::vector<std::string> words(const std::optional<std::string>& given) {
  const char* text = given ? given->c_str() : nullptr;
  std::vector<std::string> out;
  if (text == nullptr) return out;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) out.push_back(word);
  return out;
}

// A base address that can have names appended: HTTPS with a host, ending in "/".
std::optional<std::string> usableBase(std::string_view host) {
  constexpr std::string_view scheme = "https://";
  if (!host.starts_with(scheme) || host.size() == scheme.size()) return std::nullopt;
  if (host.find_first_of(" \t\r\n?#") != std::string_view::npos) return std::nullopt;
  const char first = host[scheme.size()];
  if (first == '/' || first == ':') return std::nullopt;
  std::string base(host);
  if (!base.ends_with('/')) base.push_back('/');
  return base;
}

std::string lowerHex(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string unreachable(const BlocklistSource& source) { return "Could not reach the " + source.name + " source."; }

}  // namespace

BlocklistFeedSettings BlocklistFeedSettings::fromEnvironment() {
  BlocklistFeedSettings settings;
  settings.hosts = words(testseams::value("CORVANE_BLOCKLIST_FEED_URLS"));
  if (settings.hosts.empty()) settings.hosts = BlocklistFeed::updateBaseAddresses();
  for (const BlocklistSource& source : BlocklistSource::builtIn()) {
    std::string name = "CORVANE_BLOCKLIST_UPSTREAM_";
    for (char c : source.id) name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    if (auto urls = words(testseams::value(name)); !urls.empty()) settings.upstreamURLs[source.id] = urls;
  }
  const auto key = testseams::value("CORVANE_BLOCKLIST_FEED_KEY_FILE");
  settings.publicKeyFile = key && key->starts_with('/') ? *key : "/usr/share/corvane/blocklist-feed.pub";
  if (const auto ca = testseams::value("CORVANE_BLOCKLIST_CA_FILE"); ca && ca->starts_with('/'))
    settings.certificateAuthorities = *ca;
  return settings;
}

BlocklistFeed::BlocklistFeed(std::vector<std::string> hosts, std::optional<std::string> publicKey, FeedFetch fetch,
                             std::map<std::string, std::vector<std::string>> upstreamURLs)
    : hosts_(std::move(hosts)),
      publicKey_(std::move(publicKey)),
      fetch_(std::move(fetch)),
      upstreamURLs_(std::move(upstreamURLs)) {}

std::vector<std::string> BlocklistFeed::updateBaseAddresses() {
  return {"https://updates.quillot.com/corvane/blocklist/", "https://quillot.com/corvane/blocklist/"};
}

std::optional<std::string> BlocklistFeed::feedSigningPublicKey(const std::filesystem::path& keyFile) {
  if (!keyFile.is_absolute()) return std::nullopt;
  const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const bool guarded = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && filetrust::isGuarded(info, 0) &&
                       filetrust::foldersAboveAreGuarded(keyFile, 0);
  std::optional<std::string> key;
  if (guarded) {
    if (auto text = readAtMost(fd, 1024)) {
      const std::string_view trimmed = [&] {
        std::string_view view = *text;
        while (!view.empty() && std::string_view(" \t\r\n").find(view.front()) != std::string_view::npos)
          view.remove_prefix(1);
        while (!view.empty() && std::string_view(" \t\r\n").find(view.back()) != std::string_view::npos)
          view.remove_suffix(1);
        return view;
      }();
      if (!trimmed.empty()) key = std::string(trimmed);
    }
  }
  ::close(fd);
  return key;
}

BlocklistFeed::Download BlocklistFeed::download(const std::string& url, std::size_t limit) const {
  if (!fetch_) return {std::nullopt, HostAnswer::unavailable};
  const FeedResponse response = fetch_(FeedRequest{url, true, std::chrono::seconds(30), limit});
  if (response.tooLarge) return {std::nullopt, HostAnswer::rejected};
  if (response.failure || response.status == 0) return {std::nullopt, HostAnswer::unavailable};
  if (response.status == 200) {
    if (response.body.size() > limit) return {std::nullopt, HostAnswer::rejected};
    return {response.body, HostAnswer::list};
  }
  if (response.status == 403) return {std::nullopt, HostAnswer::refused};
  if (response.status == 404 || (response.status >= 500 && response.status <= 599)) {
    return {std::nullopt, HostAnswer::unavailable};
  }
  return {std::nullopt, HostAnswer::rejected};
}

BlocklistFeed::HostResult BlocklistFeed::lookup(std::string_view host, std::string_view listID) const {
  if (!publicKey_) return {HostAnswer::unavailable, {}};
  const auto base = usableBase(host);
  if (!base) return {HostAnswer::unavailable, {}};
  const Download manifestBytes = download(*base + "manifest.json", manifestLimit);
  if (!manifestBytes.body) return {manifestBytes.answer, {}};
  const Download signature = download(*base + "manifest.json.sig", signatureLimit);
  if (!signature.body) return {signature.answer, {}};
  auto verified = verifiedFeedManifest(*manifestBytes.body, *signature.body, *publicKey_);
  if (std::holds_alternative<BlocklistFeedError>(verified)) return {HostAnswer::rejected, {}};
  const auto& manifest = std::get<BlocklistFeedManifest>(verified);
  const auto* list = manifest.list(listID);
  if (list == nullptr) return {HostAnswer::unavailable, {}};
  Download body = download(*base + list->file, listLimit);
  if (!body.body) return {body.answer, {}};
  if (sha256Hex(Sha256::of(std::string_view(*body.body))) != lowerHex(list->sha256)) {
    return {HostAnswer::rejected, {}};
  }
  if (!blocklist_text::isValidUtf8(*body.body)) return {HostAnswer::rejected, {}};
  return {HostAnswer::list, std::move(*body.body)};
}

BlocklistFeed::Outcome BlocklistFeed::fetch(const BlocklistSource& source) const {
  bool rejected = false;
  for (const std::string& host : hosts_) {
    HostResult result = lookup(host, source.id);
    switch (result.answer) {
      case HostAnswer::list: return Outcome{Outcome::Kind::text, std::move(result.text), std::nullopt, {}};
      case HostAnswer::refused: return Outcome{Outcome::Kind::keptInstalled, {}, std::nullopt, {}};
      case HostAnswer::rejected: rejected = true; break;
      case HostAnswer::unavailable: break;
    }
  }
  if (rejected) return Outcome{Outcome::Kind::failed, {}, std::nullopt, std::string(notVerifiedMessage)};
  return fetchUpstream(source);
}

BlocklistFeed::Outcome BlocklistFeed::fetchUpstream(const BlocklistSource& source) const {
  const auto configured = upstreamURLs_.find(source.id);
  const std::vector<std::string>& urls = configured != upstreamURLs_.end() ? configured->second : source.remoteURLs;
  if (urls.empty() || !fetch_) return Outcome{Outcome::Kind::failed, {}, std::nullopt, unreachable(source)};
  std::optional<std::string> lastError;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const bool last = i + 1 == urls.size();
    FeedResponse response = fetch_(FeedRequest{urls[i], false, std::chrono::seconds(30), listLimit});
    if (response.failure || response.tooLarge) {
      const std::string error = response.tooLarge ? "The " + source.name +
                                                        " list is larger than 64 MB, more than any list this "
                                                        "computer takes. Nothing was installed."
                                                  : *response.failure;
      if (last) return Outcome{Outcome::Kind::failed, {}, std::nullopt, error};
      lastError = error;
      continue;
    }
    if (response.status == 200 && blocklist_text::isValidUtf8(response.body)) {
      return Outcome{Outcome::Kind::text, std::move(response.body), lastError, {}};
    }
    if (last) return Outcome{Outcome::Kind::failed, {}, std::nullopt, lastError.value_or(unreachable(source))};
  }
  return Outcome{Outcome::Kind::failed, {}, std::nullopt, unreachable(source)};
}

FeedFetch BlocklistFeed::curlFetch(std::optional<std::filesystem::path> certificateAuthorities) {
  return [certificateAuthorities](const FeedRequest& request) {
    HttpsRequest https;
    https.url = request.url;
    https.maximumBytes = request.maximumBytes;
    https.timeout = request.timeout;
    https.certificateAuthorities = certificateAuthorities;
    HttpsResponse answer = httpsFetch(https);
    FeedResponse response;
    if (answer.failure == HttpsResponse::Failure::tooLarge) {
      response.tooLarge = true;
      return response;
    }
    if (answer.failure != HttpsResponse::Failure::none) {
      response.failure = "The download from " + request.url + " failed: " + answer.reason + ".";
      return response;
    }
    response.status = answer.status;
    response.body = std::move(answer.body);
    return response;
  };
}

}  // namespace corvane
