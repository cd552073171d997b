#pragma once
// Reading DNS queries and responses off the wire (RFC 1035), for naming addresses from the
// lookups programs make. The reader trusts no count, length or compression pointer, never reads
// outside the bytes it is given and gives up on a whole message rather than guess: every reader
// returns nothing on any fault and never throws. It keeps the questions, the answer section's
// addresses and aliases, the response code and the truncation flag; nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

using DNSBytes = std::span<const std::uint8_t>;

// One DNS message cut out of a datagram or a stream.
using DNSMessageBytes = std::vector<std::uint8_t>;

struct DNSQuestion {
  std::string name;  // normalised with normalizedDNSName
  std::uint16_t type = 0;
  std::uint16_t recordClass = 0;

  bool operator==(const DNSQuestion&) const = default;
};

// The decoded RDATA of an answer: an address (A, AAAA), an alias target (CNAME) or anything else,
// whose data is not kept.
struct DNSRecordData {
  enum class Kind { address, cname, other };

  Kind kind = Kind::other;
  // The address as inet_ntop writes it, or the normalised alias target; empty for other.
  std::string text;

  static DNSRecordData address(std::string text) { return {Kind::address, std::move(text)}; }
  static DNSRecordData cname(std::string target) { return {Kind::cname, std::move(target)}; }
  static DNSRecordData other() { return {}; }

  bool operator==(const DNSRecordData&) const = default;
};

// One resource record of the answer section.
struct DNSRecord {
  std::string name;  // owner name, normalised
  std::uint16_t type = 0;
  std::uint16_t recordClass = 0;  // all 16 bits; a set top bit is kept
  std::uint32_t ttl = 0;
  DNSRecordData data;

  bool operator==(const DNSRecord&) const = default;
};

struct DNSResponse {
  std::uint16_t id = 0;
  std::uint8_t responseCode = 0;  // RCODE, the low four bits of header byte 3
  bool isTruncated = false;       // the TC bit
  std::vector<DNSQuestion> questions;
  std::vector<DNSRecord> answers;

  bool operator==(const DNSResponse&) const = default;
};

// Full Unicode lower-case mapping, then every trailing "." removed. Never refuses a name.
std::string normalizedDNSName(std::string_view name);

// One possibly compressed name at `offset`: the normalised name and the offset just after it in
// the message (after the first pointer when the name jumps).
std::optional<std::pair<std::string, std::size_t>> readDNSName(DNSBytes message, std::size_t offset);

// One resource record at `cursor`. On success the cursor moves past the record's RDATA; on
// failure it is left where it was.
std::optional<DNSRecord> readDNSRecord(DNSBytes message, std::size_t& cursor);

// A query (QR clear, opcode 0, 1 to 8 questions): its message ID and its questions.
std::optional<std::pair<std::uint16_t, std::vector<DNSQuestion>>> parseDNSQuery(DNSBytes message);

// A response (QR set): header fields, questions and answers. The authority and additional
// sections are not read.
std::optional<DNSResponse> parseDNSResponse(DNSBytes message);

// The length of the message starting at `offset`, measured by skipping every section without
// following compression pointers; nothing when the message runs past the bytes.
std::optional<std::size_t> dnsMessageLength(DNSBytes bytes, std::size_t offset);

// The messages of one UDP payload, at most `messageLimit` of them. A payload whose first message
// cannot be measured is returned whole as the only message.
std::vector<DNSMessageBytes> splitDNSDatagram(DNSBytes payload, std::size_t messageLimit);

// The complete length-prefixed messages at the start of a TCP buffer, and the number of bytes
// they took (prefixes included). The bytes after those form an incomplete message.
std::pair<std::vector<DNSMessageBytes>, std::size_t> deframeDNSStream(DNSBytes buffer);

}  // namespace corvane
