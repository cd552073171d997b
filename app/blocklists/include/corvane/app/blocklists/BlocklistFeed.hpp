#pragma once
// Fetches the text of one catalogue list: from the update server's signed feed first (a manifest
// signed with Ed25519, checked over its bytes before anything of it is read, naming each list file
// with its SHA-256), and only when no base address can serve it from the list's upstream
// addresses, taken as they come. Keeps nothing between calls and writes nothing. Blocking: the
// centre calls it off the main thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/blocklist/BlocklistCatalog.hpp"

namespace corvane {

struct FeedRequest {
  std::string url;
  bool ignoreCache = false;
  std::chrono::seconds timeout{30};
  // A body longer than this is stopped while it streams.
  std::size_t maximumBytes = 0;
};

struct FeedResponse {
  // The request failed: the sentence that says why. Status and body then mean nothing.
  std::optional<std::string> failure;
  bool tooLarge = false;  // stopped at maximumBytes
  long status = 0;        // 0: not an HTTP response
  std::string body;
};

using FeedFetch = std::function<FeedResponse(const FeedRequest&)>;

// Where the feed looks and what it trusts; each a setting read from the environment.
struct BlocklistFeedSettings {
  std::vector<std::string> hosts;                                // base addresses, tried in order
  std::map<std::string, std::vector<std::string>> upstreamURLs;  // by list id; replaces the catalogue's
  std::filesystem::path publicKeyFile;                           // the package's root-owned key
  std::optional<std::filesystem::path> certificateAuthorities;   // a PEM trusted instead of the system's

  // CORVANE_BLOCKLIST_FEED_URLS (base addresses separated by spaces), CORVANE_BLOCKLIST_UPSTREAM_<ID>
  // (upper-case id; addresses separated by spaces), CORVANE_BLOCKLIST_FEED_KEY_FILE and
  // CORVANE_BLOCKLIST_CA_FILE; the defaults are the installed ones.
  static BlocklistFeedSettings fromEnvironment();
};

class BlocklistFeed {
 public:
  enum class HostAnswer { list, unavailable, refused, rejected };
  struct HostResult {
    HostAnswer answer = HostAnswer::unavailable;
    std::string text;  // the verified list, for `list`
    bool operator==(const HostResult&) const = default;
  };

  struct Outcome {
    enum class Kind { text, failed, keptInstalled };
    Kind kind = Kind::failed;
    std::string text;                    // kind text: the list to install
    std::optional<std::string> warning;  // kind text: an upstream address that failed before one served
    std::string message;                 // kind failed: the sentence for the user
    bool operator==(const Outcome&) const = default;
  };

  static constexpr std::size_t manifestLimit = 1'048'576;
  static constexpr std::size_t signatureLimit = 4'096;
  static constexpr std::size_t listLimit = 67'108'864;
  static constexpr std::string_view notVerifiedMessage =
      "The blocklist from the Corvane update server did not verify. Nothing was installed.";

  BlocklistFeed(std::vector<std::string> hosts, std::optional<std::string> publicKey, FeedFetch fetch,
                std::map<std::string, std::vector<std::string>> upstreamURLs = {});

  Outcome fetch(const BlocklistSource& source) const;
  HostResult lookup(std::string_view host, std::string_view listID) const;
  Outcome fetchUpstream(const BlocklistSource& source) const;

  // The update server's two base addresses: its own update host first, the maker's web domain second.
  static std::vector<std::string> updateBaseAddresses();

  // The base64 text of the feed's public key, read from `keyFile` only when the file and every
  // folder above it are root's and nobody else may write them; none otherwise.
  static std::optional<std::string> feedSigningPublicKey(const std::filesystem::path& keyFile);

  // Requests through the one https fetch (HttpsFetch): verified against the system's store (or
  // `certificateAuthorities`), redirects followed only to HTTPS, the request's time-out and size limit, no cache.
  static FeedFetch curlFetch(std::optional<std::filesystem::path> certificateAuthorities);

 private:
  // The body, or the answer that stands for it.
  struct Download {
    std::optional<std::string> body;
    HostAnswer answer = HostAnswer::unavailable;
  };
  Download download(const std::string& url, std::size_t limit) const;

  std::vector<std::string> hosts_;
  std::optional<std::string> publicKey_;
  FeedFetch fetch_;
  std::map<std::string, std::vector<std::string>> upstreamURLs_;
};

}  // namespace corvane
