// Feeds arbitrary bytes to every DNS reader: as one message, as a UDP payload, and as a TCP
// stream delivered whole and in small chunks. Besides the sanitizers' checks it traps when a
// reader's result breaks what its callers rely on (offsets inside the bytes, cut messages that
// add up, the same stream deframed the same way however it is chunked).

#include "corvane/shared/dns/DNSMessage.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using corvane::DNSBytes;
using corvane::DNSMessageBytes;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void parseEveryWay(DNSBytes message) {
  if (auto query = corvane::parseDNSQuery(message)) {
    require(!query->second.empty() && query->second.size() <= 8);
  }
  if (auto response = corvane::parseDNSResponse(message)) {
    require(response->responseCode <= 15);
    for (const auto& answer : response->answers) {
      // An alias may name the root (empty text); an address never is empty, other keeps nothing.
      using Kind = corvane::DNSRecordData::Kind;
      if (answer.data.kind == Kind::address) require(!answer.data.text.empty());
      if (answer.data.kind == Kind::other) require(answer.data.text.empty());
    }
  }
}

// Deframes a stream delivered in chunks of `chunk` bytes, keeping the unconsumed tail the way a
// TCP flow's buffer does.
std::vector<DNSMessageBytes> deframeInChunks(DNSBytes stream, std::size_t chunk) {
  std::vector<DNSMessageBytes> all;
  std::vector<std::uint8_t> buffer;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const auto piece = stream.subspan(at, std::min(chunk, stream.size() - at));
    buffer.insert(buffer.end(), piece.begin(), piece.end());
    auto [messages, consumed] = corvane::deframeDNSStream(buffer);
    require(consumed <= buffer.size());
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    require(buffer.size() < 65537);
    for (auto& message : messages) all.push_back(std::move(message));
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const DNSBytes bytes(data, size);

  parseEveryWay(bytes);

  // Names and records at every early offset, as pointers and cursors can land anywhere.
  for (std::size_t offset = 0; offset < std::min<std::size_t>(size, 64); ++offset) {
    if (auto name = corvane::readDNSName(bytes, offset)) {
      require(name->second > offset && name->second <= size);
    }
    std::size_t cursor = offset;
    if (corvane::readDNSRecord(bytes, cursor)) {
      require(cursor > offset && cursor <= size);
    } else {
      require(cursor == offset);
    }
  }

  if (auto length = corvane::dnsMessageLength(bytes, 0)) {
    require(*length >= 12 && *length <= size);
  }

  const auto datagram = corvane::splitDNSDatagram(bytes, 16);
  require(datagram.size() <= 16 && (size == 0) == datagram.empty());
  std::size_t cut = 0;
  for (const auto& message : datagram) {
    require(cut + message.size() <= size && std::equal(message.begin(), message.end(), data + cut));
    cut += message.size();
    parseEveryWay(message);
  }

  auto [whole, consumed] = corvane::deframeDNSStream(bytes);
  require(consumed <= size && size - consumed < 65537);
  std::size_t framedBytes = 0;
  for (const auto& message : whole) framedBytes += 2 + message.size();
  require(framedBytes == consumed);
  for (const auto& message : whole) parseEveryWay(message);

  for (std::size_t chunk : {std::size_t{1}, std::size_t{61}}) {
    require(deframeInChunks(bytes, chunk) == whole);
  }
  return 0;
}
