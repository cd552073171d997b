#pragma once
// The Composer's transport on libcurl. Every send makes its own handle and drops it, so no
// connection, cache or parser state outlives it (hops of one send may share a connection, as a
// browser's would). Exactly the prepared headers go out, with libcurl's Host and Content-Length
// and none of its own (no Accept, no Expect: 100-continue, no Accept-Encoding). Redirects are
// followed by the transport itself when asked, over http and https only, at most 20 hops, each
// hop timed on its own so the timing is the final response's; an answer is given up when the
// server stays silent for the time-out (at least 1 s), so a long event stream lives while it
// talks. TLS is verified against the system's authorities, or a PEM file given for tests.
// Shared cookies are Corvane's own jar, a 0600 file beside the Composer's files.

#include <filesystem>
#include <optional>

#include "corvane/app/inspector/composer/ComposerTransport.hpp"

namespace corvane {

class CurlComposerTransport final : public ComposerTransport {
 public:
  struct Settings {
    std::filesystem::path cookieJar;
    std::optional<std::filesystem::path> certificateAuthorities;
  };

  explicit CurlComposerTransport(Settings settings);

  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest& request,
                                                               const ComposerOptions& options,
                                                               const EventCallback& onEvent,
                                                               ComposerCancel* cancel) override;

  // The time-out a send applies: the option, or 1 s when it is below that or not a number.
  static double effectiveTimeout(double timeout);

 private:
  Settings settings_;
};

}  // namespace corvane
