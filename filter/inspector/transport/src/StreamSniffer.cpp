#include "corvane/filter/inspector/transport/StreamSniffer.hpp"

#include <algorithm>
#include <string_view>

namespace corvane {
namespace {

constexpr std::string_view methods[] = {"GET", "POST", "PUT", "HEAD", "DELETE", "OPTIONS", "PATCH", "TRACE", "CONNECT"};

}  // namespace

SniffResult StreamSniffer::feed(std::span<const std::uint8_t> chunk) {
  if (headSize_ < headLength) {
    const std::size_t take = std::min(headLength - headSize_, chunk.size());
    std::copy_n(chunk.begin(), take, head_.begin() + static_cast<std::ptrdiff_t>(headSize_));
    headSize_ += take;
  }
  if (headSize_ == 0) return {};

  if (head_[0] == 22) {
    const TLSClientHello::ParseResult& result = tls_.feed(chunk);
    switch (result.kind) {
      case TLSClientHello::ParseResult::Kind::hello: return {SniffResult::Kind::tls, result.hello};
      case TLSClientHello::ParseResult::Kind::notTLS: return {SniffResult::Kind::other, {}};
      case TLSClientHello::ParseResult::Kind::needMore: return {};
    }
  }

  // The methods are ASCII, so comparing bytes decides exactly as comparing the decoded text would:
  // an invalid or non-ASCII byte can never be part of a match.
  const std::string_view head(reinterpret_cast<const char*>(head_.data()), headSize_);
  for (std::string_view method : methods) {
    const std::size_t request = method.size() + 1;
    if (head.size() >= request) {
      if (head.starts_with(method) && head[method.size()] == ' ') return {SniffResult::Kind::plainHTTP, {}};
    } else {
      // The request line could still become this method.
      if (method.starts_with(head)) return {};
    }
  }
  return {SniffResult::Kind::other, {}};
}

}  // namespace corvane
