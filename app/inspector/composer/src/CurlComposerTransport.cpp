#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "corvane/app/inspector/composer/EventStreamParser.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/platform/linux/CurlSetup.hpp"
#include "corvane/shared/inspector/RuleMessage.hpp"

namespace corvane {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Error = ComposerTransportError;

constexpr int maximumRedirects = 20;

std::string reasonFor(int status) {
  if (const auto phrase = httpReasonPhrase(status)) return std::string(*phrase);
  switch (status / 100) {
    case 1: return "Informational";
    case 2: return "Success";
    case 3: return "Redirection";
    case 4: return "Client Error";
    case 5: return "Server Error";
    default: return "Unknown";
  }
}

std::string protocolName(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0: return "http/1.0";
    case CURL_HTTP_VERSION_1_1: return "http/1.1";
    case CURL_HTTP_VERSION_2_0: return "h2";
    case CURL_HTTP_VERSION_3: return "h3";
    default: return {};
  }
}

bool isFollowed(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request of one hop: the prepared one, then as each redirect rewrites it.
struct HopRequest {
  std::string method;
  std::string url;
  std::vector<HTTPHeader> headers;
  std::optional<std::vector<std::uint8_t>> body;
};

// What libcurl's callbacks fill in while one send runs, on the send's own thread.
struct Exchange {
  bool followRedirects = false;
  const ComposerTransport::EventCallback* onEvent = nullptr;
  ComposerResponse response;
  // The head of the hop being read; a 1xx head is replaced by the one after it.
  int status = 0;
  std::vector<HTTPHeader> headers;
  bool headEnded = false;
  // The hop is a redirect about to be followed: its body is not the answer's.
  bool passing = false;
  EventStreamParser parser;
  std::string lineBuffer;
  // Bytes that are not UTF-8 stopped the stream: no event comes after them.
  bool streamBroken = false;
  SteadyClock::time_point lastActivity;
  curl_off_t uploaded = 0;

  void endHead() {
    headEnded = true;
    passing = followRedirects && isFollowed(status);
    if (passing) return;
    const std::string type = asciiLowercased(headerValue("Content-Type"));
    response.isStream = type.find("text/event-stream") != std::string::npos;
  }

  std::string headerValue(std::string_view name) const {
    for (const HTTPHeader& h : headers) {
      if (h.isNamed(name)) return h.value;
    }
    return {};
  }

  void report(std::vector<StreamEvent> events) {
    for (StreamEvent& event : events) {
      response.events.push_back(std::move(event));
      if (*onEvent) (*onEvent)(response.events.back());
    }
  }

  void readStream(const char* data, std::size_t n) {
    if (streamBroken) return;
    const std::size_t before = lineBuffer.size();
    lineBuffer.append(data, n);
    const std::size_t lastFeed = lineBuffer.rfind('\n');
    if (lastFeed == std::string::npos || lastFeed < before) return;
    std::string_view lines = std::string_view(lineBuffer).substr(0, lastFeed + 1);
    if (!isWellFormedUtf8(lines)) {
      // The text up to some earlier line feed may still read; after the first bytes that do not,
      // nothing ever decodes again.
      std::size_t fed = 0;
      for (std::size_t feedAt = lineBuffer.find('\n', before); feedAt <= lastFeed;
           feedAt = lineBuffer.find('\n', feedAt + 1)) {
        if (!isWellFormedUtf8(std::string_view(lineBuffer).substr(0, feedAt + 1))) break;
        fed = feedAt + 1;
      }
      if (fed > 0) report(parser.feed(std::string_view(lineBuffer).substr(0, fed), Date::now()));
      streamBroken = true;
      lineBuffer.clear();
      return;
    }
    report(parser.feed(lines, Date::now()));
    lineBuffer.erase(0, lastFeed + 1);
  }

  void finishStream() {
    if (!response.isStream || streamBroken) return;
    if (!lineBuffer.empty() && isWellFormedUtf8(lineBuffer)) report(parser.feed(lineBuffer, Date::now()));
    lineBuffer.clear();
    report(parser.finish(Date::now()));
  }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  exchange->lastActivity = SteadyClock::now();
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    exchange->status = 0;
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i) {
        exchange->status = exchange->status * 10 + (line[i] - '0');
      }
    }
    exchange->headers.clear();
    exchange->headEnded = false;
  } else if (line.empty()) {
    if (exchange->status >= 200 || exchange->status == 101) exchange->endHead();
  } else if (auto header = HTTPHeader::parse(line)) {
    exchange->headers.push_back(std::move(*header));
  }
  return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  exchange->lastActivity = SteadyClock::now();
  if (exchange->passing) return n;
  ComposerResponse& response = exchange->response;
  response.size += n;
  if (response.body.size() < ComposerResponse::bodyLimit) {
    const std::size_t kept = std::min<std::size_t>(n, ComposerResponse::bodyLimit - response.body.size());
    response.body.insert(response.body.end(), data, data + kept);
  }
  if (response.isStream) exchange->readStream(data, n);
  return n;
}

// Bytes going out count as the server being there, so a slow upload is not a silent server.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* exchange = static_cast<Exchange*>(user);
  if (uploaded != exchange->uploaded) {
    exchange->uploaded = uploaded;
    exchange->lastActivity = SteadyClock::now();
  }
  return 0;
}

Error errorOf(CURLcode code, const char* words) {
  Error error;
  error.description = words[0] != '\0' ? words : curl_easy_strerror(code);
  while (!error.description.empty() && (error.description.back() == '\n' || error.description.back() == '.')) {
    error.description.pop_back();
  }
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: error.kind = Error::Kind::timedOut; break;
    case CURLE_URL_MALFORMAT: error.kind = Error::Kind::invalidURL; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: error.kind = Error::Kind::unreachable; break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: error.kind = Error::Kind::untrusted; break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: error.kind = Error::Kind::badResponse; break;
    default: error.kind = Error::Kind::other; break;
  }
  return error;
}

std::optional<std::string> urlPart(const std::string& url, CURLUPart part) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(handle.get(), part, &text, 0) != CURLUE_OK || text == nullptr) return std::string{};
  std::string out = text;
  curl_free(text);
  return out;
}

// The hop after a followed redirect, as browsers make it: 303 (and 301 or 302 after a POST)
// becomes a body-less GET, and the credentials the user wrote go to their own host only.
HopRequest nextHop(const HopRequest& hop, int status, std::string location) {
  HopRequest next = hop;
  next.url = std::move(location);
  if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
    next.method = "GET";
    next.body.reset();
    std::erase_if(next.headers, [](const HTTPHeader& h) {
      return h.isNamed("Content-Type") || h.isNamed("Content-Length") || h.isNamed("Content-Encoding");
    });
  }
  if (asciiLowercased(urlPart(hop.url, CURLUPART_HOST).value_or("")) !=
          asciiLowercased(urlPart(next.url, CURLUPART_HOST).value_or("")) ||
      urlPart(hop.url, CURLUPART_PORT) != urlPart(next.url, CURLUPART_PORT)) {
    std::erase_if(next.headers, [](const HTTPHeader& h) { return h.isNamed("Authorization") || h.isNamed("Cookie"); });
  }
  return next;
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList headerList(const HopRequest& hop) {
  HeaderList list(nullptr, &curl_slist_free_all);
  const auto add = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
      list.release();
      list.reset(grown);
    }
  };
  // "Name;" is libcurl's way of sending a header with an empty value; "Name:" removes its own.
  for (const HTTPHeader& h : hop.headers) add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  if (!containsHeader("Accept", hop.headers)) add("Accept:");
  if (!containsHeader("Expect", hop.headers)) add("Expect:");
  if (hop.body && !containsHeader("Content-Type", hop.headers)) add("Content-Type:");
  return list;
}

// The hop's moments on the send's clock: libcurl gives each as microseconds since the hop began.
TransferMetrics hopMetrics(CURL* handle, double hopStart) {
  const auto at = [&](CURLINFO info) -> std::optional<double> {
    curl_off_t micros = 0;
    if (curl_easy_getinfo(handle, info, &micros) != CURLE_OK || micros <= 0) return std::nullopt;
    return hopStart + static_cast<double>(micros) / 1e6;
  };
  TransferMetrics m;
  long connects = 0;
  curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
  m.reusedConnection = connects == 0;
  const auto lookedUp = at(CURLINFO_NAMELOOKUP_TIME_T);
  const auto connected = at(CURLINFO_CONNECT_TIME_T);
  const auto secured = at(CURLINFO_APPCONNECT_TIME_T);
  if (!m.reusedConnection) {
    m.domainLookupStart = hopStart;
    m.domainLookupEnd = lookedUp.value_or(hopStart);
    m.connectStart = m.domainLookupEnd;
    m.connectEnd = secured ? secured : connected;
    if (secured) {
      m.secureConnectionStart = connected.value_or(*m.connectStart);
      m.secureConnectionEnd = secured;
    }
  }
  // libcurl 7.88 reports when the request began to go out, not when it was sent whole; the
  // timing then measures the wait from that moment.
  m.requestStart = at(CURLINFO_PRETRANSFER_TIME_T);
  m.responseStart = at(CURLINFO_STARTTRANSFER_TIME_T);
  m.responseEnd = at(CURLINFO_TOTAL_TIME_T);
  long version = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version);
  if (std::string name = protocolName(version); !name.empty()) m.protocolName = std::move(name);
  return m;
}

// The shared jar is Corvane's own file, readable by this user alone.
void prepareJar(const std::filesystem::path& jar) {
  std::error_code ignored;
  std::filesystem::create_directories(jar.parent_path(), ignored);
  const int fd = ::open(jar.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
}

void configure(CURL* handle, const HopRequest& hop, const curl_slist* headers, double timeout,
               const CurlComposerTransport::Settings& settings, bool shareCookies, Exchange& exchange,
               char* errorText) {
  curl_easy_setopt(handle, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  verifyTls(handle, settings.certificateAuthorities);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
  // No connection outlives the send.
  curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
  if (hop.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (hop.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
  } else if (hop.method != "GET" || hop.body) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  if (hop.body || hop.method == "POST") {
    static const char empty = 0;
    const char* bytes = hop.body && !hop.body->empty() ? reinterpret_cast<const char*>(hop.body->data()) : &empty;
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body ? hop.body->size() : 0));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bytes);
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  if (shareCookies) {
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, settings.cookieJar.c_str());
    curl_easy_setopt(handle, CURLOPT_COOKIEJAR, settings.cookieJar.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
}

}  // namespace

CurlComposerTransport::CurlComposerTransport(Settings settings) : settings_(std::move(settings)) {}

double CurlComposerTransport::effectiveTimeout(double timeout) {
  return std::isnan(timeout) || timeout < 1 ? 1.0 : timeout;
}

std::expected<ComposerResponse, ComposerTransportError> CurlComposerTransport::send(const PreparedRequest& request,
                                                                                    const ComposerOptions& options,
                                                                                    const EventCallback& onEvent,
                                                                                    ComposerCancel* cancel) {
  if (!urlPart(request.url, CURLUPART_SCHEME)) {
    return std::unexpected(Error{Error::Kind::invalidURL, request.url});
  }
  curlGlobalInit();
  const double timeout = effectiveTimeout(options.timeout);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!multi || !easy) return std::unexpected(Error{Error::Kind::other, "The network library could not start"});
  if (options.shareCookies) prepareJar(settings_.cookieJar);

  Exchange exchange;
  exchange.followRedirects = options.followRedirects;
  exchange.onEvent = &onEvent;
  CURLM* const multiHandle = multi.get();
  if (cancel) cancel->setWaker([multiHandle] { curl_multi_wakeup(multiHandle); });
  // Whatever way the send ends, the canceller lets go of the handle before it goes.
  struct Unhook {
    ComposerCancel* cancel;
    ~Unhook() {
      if (cancel) cancel->setWaker({});
    }
  } unhook{cancel};

  const SteadyClock::time_point started = SteadyClock::now();
  const auto secondsSince = [&](SteadyClock::time_point from) {
    return std::chrono::duration<double>(SteadyClock::now() - from).count();
  };
  HopRequest hop{request.method, request.url, request.headers, request.body};
  TransferMetrics metrics;
  for (int redirects = 0;; ++redirects) {
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_reset(easy.get());
    const HeaderList headers = headerList(hop);
    exchange.status = 0;
    exchange.headers.clear();
    exchange.headEnded = false;
    exchange.passing = false;
    exchange.uploaded = 0;
    configure(easy.get(), hop, headers.get(), timeout, settings_, options.shareCookies, exchange, errorText);
    const double hopStart = secondsSince(started);
    exchange.lastActivity = SteadyClock::now();
    curl_multi_add_handle(multiHandle, easy.get());
    std::optional<CURLcode> result;
    while (!result) {
      if (cancel && cancel->isCancelled()) break;
      int running = 0;
      curl_multi_perform(multiHandle, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multiHandle, &queued)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      if (result) break;
      const double silent = std::chrono::duration<double>(SteadyClock::now() - exchange.lastActivity).count();
      if (silent >= timeout) {
        curl_multi_remove_handle(multiHandle, easy.get());
        char words[96];
        std::snprintf(words, sizeof words, "The server sent nothing for %g s", timeout);
        return std::unexpected(Error{Error::Kind::timedOut, words});
      }
      const int waitMs = static_cast<int>(std::clamp((timeout - silent) * 1000, 1.0, 1000.0));
      curl_multi_poll(multiHandle, nullptr, 0, waitMs, nullptr);
    }
    if (!result) {
      curl_multi_remove_handle(multiHandle, easy.get());
      return std::unexpected(Error{Error::Kind::cancelled, "Cancelled"});
    }
    if (*result != CURLE_OK) {
      curl_multi_remove_handle(multiHandle, easy.get());
      return std::unexpected(errorOf(*result, errorText));
    }
    metrics = hopMetrics(easy.get(), hopStart);
    char* location = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
    curl_multi_remove_handle(multiHandle, easy.get());
    if (!exchange.passing || location == nullptr) {
      if (exchange.passing) {
        // A redirect without a place to go is the answer itself.
        exchange.passing = false;
      }
      char* effective = nullptr;
      curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
      exchange.response.finalURL = effective ? effective : hop.url;
      break;
    }
    if (redirects == maximumRedirects) {
      return std::unexpected(Error{Error::Kind::other, "More than 20 redirects"});
    }
    const std::string scheme = asciiLowercased(urlPart(location, CURLUPART_SCHEME).value_or(""));
    if (scheme != "http" && scheme != "https") {
      return std::unexpected(Error{Error::Kind::badResponse, "A redirect to a URL that is not http or https"});
    }
    hop = nextHop(hop, exchange.status, location);
  }
  exchange.finishStream();

  ComposerResponse response = std::move(exchange.response);
  response.status = exchange.status;
  response.reason = reasonFor(exchange.status);
  response.headers = std::move(exchange.headers);
  std::stable_sort(response.headers.begin(), response.headers.end(), [](const HTTPHeader& a, const HTTPHeader& b) {
    return asciiLowercased(a.name) < asciiLowercased(b.name);
  });
  metrics.taskStart = 0;
  metrics.taskEnd = secondsSince(started);
  response.timing = composerTiming(metrics, metrics.taskEnd);
  return response;
}

}  // namespace corvane
