#pragma once
// One https request, the way every download of ours is made: TLS verified against the system's
// authorities (or a PEM file given instead, for tests and private mirrors), redirects followed
// only to https, no cache, a byte limit enforced while the body streams, bounded waiting. The body
// comes back in memory or streams into a file; either way its SHA-256 is taken as it arrives.
// Blocking; any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

struct HttpsRequest {
  std::string url;
  // A body longer than this is stopped while it streams. Required.
  std::uint64_t maximumBytes = 0;
  // The whole request; zero: no limit of its own (long downloads), the stall limit still holds.
  std::chrono::seconds timeout{30};
  std::chrono::seconds connectTimeout{10};
  // A transfer slower than 1 kB/s for this long is given up.
  std::chrono::seconds stallTimeout{30};
  // Trusted instead of the system's authorities.
  std::optional<std::filesystem::path> certificateAuthorities;
  // Plain http too (tests on loopback only); redirects still go to https alone.
  bool allowPlainHttp = false;
  // Streams the body into this open file instead of memory.
  int outputFile = -1;
  // Hears the bytes received so far; answers false to stop the transfer.
  std::function<bool(std::uint64_t received)> progress;
  // Once true, the transfer ends at once, waiting or not (the application is quitting).
  const std::atomic<bool>* stop = nullptr;
  std::string userAgent = "Corvane";
  // More request headers, name and value ("If-None-Match", a cached ETag). A name that is not an
  // HTTP token, or a value holding a line break or NUL, refuses the request (Failure::start): what
  // came from outside never adds a header of its own.
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpsResponse {
  enum class Failure {
    none,
    start,        // the request could not be made
    untrusted,    // the server's identity could not be verified
    insecure,     // not an https address (or a redirect to one that is not)
    unreachable,  // no answer: name, connection or time-out
    cutShort,     // fewer bytes than the server promised
    tooLarge,     // stopped at maximumBytes
    writeFailed,  // the file could not take the bytes
    cancelled,    // the progress or the stop flag said stop
    other,
  };
  Failure failure = Failure::none;
  // libcurl's own words for a failure, without a final full stop.
  std::string reason;
  long status = 0;   // 0: not an HTTP response
  std::string body;  // in memory mode
  std::uint64_t received = 0;
  // Lower-case hexadecimal SHA-256 of the bytes received.
  std::string sha256;
  // The final response's header lines, name and value as sent, in order (after a redirect, the
  // headers of the answer that was followed to).
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;

  bool ok() const { return failure == Failure::none && status >= 200 && status <= 299; }
};

HttpsResponse httpsFetch(const HttpsRequest& request);

}  // namespace corvane
