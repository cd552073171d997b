#include "corvane/filter/inspector/transport/TLSClientHello.hpp"

#include <algorithm>

#include "corvane/filter/inspector/transport/ServerName.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

constexpr std::uint8_t handshakeContentType = 22;
constexpr std::uint8_t clientHelloType = 1;
constexpr std::uint16_t serverNameExtension = 0;
constexpr std::uint16_t alpnExtension = 16;

using Bytes = std::span<const std::uint8_t>;

std::size_t be16(Bytes b, std::size_t at) { return (std::size_t{b[at]} << 8) | b[at + 1]; }

// Reads length-prefixed blocks front to back; every read must fit inside the block.
class Cursor {
 public:
  explicit Cursor(Bytes bytes) : bytes_(bytes) {}

  std::size_t left() const { return bytes_.size() - at_; }

  bool skip(std::size_t n) {
    if (n > left()) return false;
    at_ += n;
    return true;
  }
  std::optional<std::size_t> u8() {
    if (left() < 1) return std::nullopt;
    return bytes_[at_++];
  }
  std::optional<std::size_t> u16() {
    if (left() < 2) return std::nullopt;
    const std::size_t v = be16(bytes_, at_);
    at_ += 2;
    return v;
  }
  std::optional<Bytes> take(std::size_t n) {
    if (n > left()) return std::nullopt;
    Bytes out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
  }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
};

bool readALPN(Bytes data, TLSClientHello& hello) {
  Cursor ext(data);
  auto listLength = ext.u16();
  if (!listLength) return false;
  auto list = ext.take(*listLength);
  if (!list) return false;
  Cursor entries(*list);
  while (entries.left() > 0) {
    auto length = entries.u8();
    auto name = entries.take(*length);
    if (!name) return false;
    hello.alpn.push_back(utf8Repaired(*name));
  }
  return true;
}

bool readServerName(Bytes data, TLSClientHello& hello) {
  Cursor ext(data);
  auto listLength = ext.u16();
  if (!listLength) return false;
  auto list = ext.take(*listLength);
  if (!list) return false;
  Cursor entries(*list);
  while (entries.left() > 0) {
    auto type = entries.u8();
    auto length = entries.u16();
    if (!length) return false;
    auto name = entries.take(*length);
    if (!name) return false;
    // Only the first host_name counts; a rejected one bars every later one.
    if (*type != 0 || hello.serverName || hello.hasInvalidServerName) continue;
    if (auto normalized = normalizedServerName(*name)) {
      hello.serverName = std::move(*normalized);
    } else {
      hello.hasInvalidServerName = true;
    }
  }
  return true;
}

}  // namespace

std::optional<TLSClientHello> TLSClientHello::parseBody(Bytes body) {
  if (body.size() < 35) return std::nullopt;
  Cursor c(body);
  c.skip(34);
  auto sessionID = c.u8();
  if (!c.skip(*sessionID)) return std::nullopt;
  auto suites = c.u16();
  if (!suites || !c.skip(*suites)) return std::nullopt;
  auto compression = c.u8();
  if (!compression || !c.skip(*compression)) return std::nullopt;

  TLSClientHello hello;
  if (c.left() < 2) return hello;
  auto blockLength = c.u16();
  auto block = c.take(*blockLength);
  if (!block) return std::nullopt;
  Cursor extensions(*block);
  while (extensions.left() > 0) {
    auto type = extensions.u16();
    auto length = extensions.u16();
    if (!type || !length) return std::nullopt;
    auto data = extensions.take(*length);
    if (!data) return std::nullopt;
    if (*type == alpnExtension) {
      if (!readALPN(*data, hello)) return std::nullopt;
    } else if (*type == serverNameExtension) {
      if (!readServerName(*data, hello)) return std::nullopt;
    }
  }
  return hello;
}

const TLSClientHello::ParseResult& TLSClientHello::Reader::feed(Bytes chunk) {
  if (result_.kind != ParseResult::Kind::needMore) return result_;
  const std::size_t room = budget - std::min(total_, budget);
  total_ += chunk.size();
  const std::size_t kept = std::min(room, chunk.size());
  pending_.insert(pending_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
  result_ = parse();
  return result_;
}

TLSClientHello::ParseResult TLSClientHello::Reader::parse() {
  if (records_ == 0) {
    if (pending_.empty()) return ParseResult::needMore();
    if (pending_[0] != handshakeContentType || (pending_.size() >= 2 && pending_[1] != 3)) {
      return ParseResult::notTLS();
    }
  }
  const ParseResult shortOfBytes = total_ < budget ? ParseResult::needMore() : ParseResult::notTLS();

  const Bytes bytes(pending_);
  std::size_t at = 0;
  ParseResult outcome = shortOfBytes;
  while (true) {
    if (bytes.size() - at < 5) break;
    if (bytes[at] != handshakeContentType || bytes[at + 1] != 3) {
      outcome = ParseResult::notTLS();
      break;
    }
    const std::size_t length = be16(bytes, at + 3);
    if (length < 1 || length > maxRecordLength) {
      outcome = ParseResult::notTLS();
      break;
    }
    if (bytes.size() - at - 5 < length) break;
    const Bytes fragment = bytes.subspan(at + 5, length);
    handshake_.insert(handshake_.end(), fragment.begin(), fragment.end());
    ++records_;
    at += 5 + length;

    if (handshake_.size() >= 4) {
      if (handshake_[0] != clientHelloType) {
        outcome = ParseResult::notTLS();
        break;
      }
      const std::size_t message =
          (std::size_t{handshake_[1]} << 16) | (std::size_t{handshake_[2]} << 8) | handshake_[3];
      if (handshake_.size() >= message + 4) {
        auto hello = parseBody(Bytes(handshake_).subspan(4, message));
        outcome = hello ? ParseResult{ParseResult::Kind::hello, std::move(*hello)} : ParseResult::notTLS();
        break;
      }
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return outcome;
}

}  // namespace corvane
