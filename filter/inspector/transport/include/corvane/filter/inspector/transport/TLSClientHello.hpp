#pragma once
// What the Inspector reads of a TLS ClientHello before it decides how to relay a connection: the
// server name and the ALPN list, reassembled from any number of records and chunks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

struct TLSClientHello {
  // The first acceptable host_name of server_name, lower-cased; none when absent or rejected.
  std::optional<std::string> serverName;
  // Protocol names in the order sent.
  std::vector<std::string> alpn;
  // A host_name entry was present but failed the host-name check.
  bool hasInvalidServerName = false;

  bool operator==(const TLSClientHello&) const = default;

  struct ParseResult;
  class Reader;

  // The ClientHello body (the handshake message without its 4-byte header); none when malformed.
  static std::optional<TLSClientHello> parseBody(std::span<const std::uint8_t> body);
};

struct TLSClientHello::ParseResult {
  enum class Kind : std::uint8_t { hello, needMore, notTLS };
  Kind kind = Kind::needMore;
  // Meaningful for `hello` only.
  TLSClientHello hello;

  static ParseResult needMore() { return {}; }
  static ParseResult notTLS() { return {Kind::notTLS, {}}; }
  bool operator==(const ParseResult&) const = default;
};

// Takes the stream's first bytes in order until it has a whole ClientHello or knows there is none.
class TLSClientHello::Reader {
 public:
  // The most bytes kept; a ClientHello not complete within them is no ClientHello.
  static constexpr std::size_t budget = 65536;
  // 2^14 plus the expansion TLS allows a record.
  static constexpr std::size_t maxRecordLength = 18432;

  // Once `hello` or `notTLS`, later chunks are ignored and the same answer comes back.
  const ParseResult& feed(std::span<const std::uint8_t> chunk);

  const ParseResult& result() const { return result_; }
  std::size_t records() const { return records_; }
  std::size_t total() const { return total_; }
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  ParseResult parse();

  std::vector<std::uint8_t> pending_;
  std::vector<std::uint8_t> handshake_;
  std::size_t records_ = 0;
  std::size_t total_ = 0;
  ParseResult result_;
};

}  // namespace corvane
