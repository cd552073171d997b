#include "corvane/platform/linux/HttpsFetch.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <span>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/CurlSetup.hpp"

namespace corvane {
namespace {

struct Transfer {
  const HttpsRequest* request = nullptr;
  HttpsResponse* response = nullptr;
  Sha256 hash;
  bool tooLarge = false;
  bool writeFailed = false;
  bool cancelled = false;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  HttpsResponse& response = *transfer->response;
  const HttpsRequest& request = *transfer->request;
  if (response.received + n > request.maximumBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  transfer->hash.update(std::span<const std::uint8_t>(bytes, n));
  if (request.outputFile >= 0) {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t written = ::write(request.outputFile, bytes + done, n - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        transfer->writeFailed = true;
        return 0;
      }
      done += static_cast<std::size_t>(written);
    }
  } else {
    response.body.append(data, n);
  }
  response.received += n;
  if ((request.progress && !request.progress(response.received)) || (request.stop && request.stop->load())) {
    transfer->cancelled = true;
    return 0;
  }
  return n;
}

// RFC 9110's token characters.
bool isToken(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool isFieldValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// One header line of the answer; a status line starts the headers of a new answer (a redirect's
// target, or the final answer after an interim 100).
std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* response = static_cast<HttpsResponse*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    response->headers.clear();
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return n;
  const std::string_view value = trimmed(line.substr(colon + 1));
  // A server sending without bound could fill the memory: a few kilobytes of headers are plenty.
  if (response->headers.size() < 100) response->headers.emplace_back(line.substr(0, colon), value);
  return n;
}

// Called often while the transfer runs, also while it waits for the server.
int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->request->stop && transfer->request->stop->load()) {
    transfer->cancelled = true;
    return 1;
  }
  return 0;
}

HttpsResponse::Failure failureOf(CURLcode code) {
  using Failure = HttpsResponse::Failure;
  switch (code) {
    case CURLE_OK: return Failure::none;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM: return Failure::untrusted;
    case CURLE_UNSUPPORTED_PROTOCOL: return Failure::insecure;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: return Failure::unreachable;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR: return Failure::cutShort;
    case CURLE_FILESIZE_EXCEEDED: return Failure::tooLarge;
    default: return Failure::other;
  }
}

}  // namespace

std::optional<std::string> HttpsResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringASCIICase(key, name)) return value;
  }
  return std::nullopt;
}

HttpsResponse httpsFetch(const HttpsRequest& request) {
  curlGlobalInit();
  HttpsResponse response;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (!curl) {
    response.failure = HttpsResponse::Failure::start;
    response.reason = "the request could not be made";
    return response;
  }
  // No cached copy anywhere on the way: what we check is what the server has now.
  headers.reset(curl_slist_append(nullptr, "Cache-Control: no-cache"));
  if (headers) headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
  for (const auto& [name, value] : request.headers) {
    if (!isToken(name) || !isFieldValue(value)) {
      response.failure = HttpsResponse::Failure::start;
      response.reason = "the request header " + (isToken(name) ? name : std::string("name")) + " is not valid";
      return response;
    }
    const std::string line = name + ": " + value;
    if (headers) headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  if (!headers) {
    response.failure = HttpsResponse::Failure::start;
    response.reason = "the request could not be made";
    return response;
  }

  Transfer transfer{&request, &response};
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.allowPlainHttp ? "https,http" : "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  verifyTls(handle, request.certificateAuthorities);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallTimeout.count()));
  // A server that says the body is too large is stopped before it sends it.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumBytes));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &receiveHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  if (request.stop) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkStop);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  }
  curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
  const CURLcode code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  response.sha256 = sha256Hex(transfer.hash.finish());

  if (transfer.tooLarge) {
    response.failure = HttpsResponse::Failure::tooLarge;
  } else if (transfer.writeFailed) {
    response.failure = HttpsResponse::Failure::writeFailed;
  } else if (transfer.cancelled) {
    response.failure = HttpsResponse::Failure::cancelled;
  } else {
    response.failure = failureOf(code);
  }
  if (code != CURLE_OK) {
    response.reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    while (!response.reason.empty() && (response.reason.back() == '\n' || response.reason.back() == '.')) {
      response.reason.pop_back();
    }
  }
  return response;
}

}  // namespace corvane
