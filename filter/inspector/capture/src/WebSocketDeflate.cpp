#include "corvane/filter/inspector/capture/WebSocketDeflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

// The pieces between separators, empty ones dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<WebSocketDeflate> WebSocketDeflate::negotiated(std::span<const HTTPHeader> headers) {
  for (const HTTPHeader& header : headers) {
    if (!equalsIgnoringASCIICase(header.name, "Sec-WebSocket-Extensions")) continue;
    for (std::string_view offer : pieces(header.value, ',')) {
      std::vector<std::string> tokens;
      for (std::string_view token : pieces(offer, ';')) tokens.push_back(lowercased(trimmingSpacesAndTabs(token)));
      // Pieces are dropped only when empty before trimming: a blank first piece names no extension.
      if (tokens.empty() || tokens.front() != "permessage-deflate") continue;
      WebSocketDeflate deflate;
      for (const std::string& token : tokens) {
        if (token == "server_no_context_takeover") deflate.serverNoContextTakeover = true;
        if (token == "client_no_context_takeover") deflate.clientNoContextTakeover = true;
      }
      return deflate;
    }
  }
  return std::nullopt;
}

struct RawInflater::Stream {
  z_stream z{};
  // The one output area, kept between messages.
  std::vector<std::uint8_t> area;
};

RawInflater::RawInflater() : stream_(std::make_unique<Stream>()) {
  // Negative window bits: raw DEFLATE without a zlib or gzip wrapper, any window up to 32 KiB.
  ready_ = inflateInit2(&stream_->z, -15) == Z_OK;
}

RawInflater::~RawInflater() {
  if (ready_) inflateEnd(&stream_->z);
}

std::optional<RawInflater::Result> RawInflater::inflate(std::span<const std::uint8_t> payload, std::size_t limit) {
  if (!ready_) return std::nullopt;
  // The payload, then the empty stored block the sender removed; given in turn, not copied together.
  static constexpr std::uint8_t tail[4] = {0x00, 0x00, 0xFF, 0xFF};
  z_stream& z = stream_->z;
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  bool onTail = false;

  Result result;
  std::vector<std::uint8_t>& area = stream_->area;
  area.resize(step);
  while (true) {
    if (z.avail_in == 0 && !onTail) {
      z.next_in = const_cast<Bytef*>(tail);
      z.avail_in = sizeof tail;
      onTail = true;
    }
    const uInt inBefore = z.avail_in;
    z.next_out = area.data();
    z.avail_out = static_cast<uInt>(area.size());
    const int status = ::inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = area.size() - z.avail_out;
    const std::size_t room = limit - std::min(result.bytes.size(), limit);
    result.bytes.insert(result.bytes.end(), area.begin(),
                        area.begin() + static_cast<std::ptrdiff_t>(std::min(room, produced)));
    result.total += produced;
    if (status == Z_DATA_ERROR || status == Z_STREAM_ERROR || status == Z_MEM_ERROR || status == Z_NEED_DICT) {
      return std::nullopt;
    }
    if (result.total > maxOutput) return std::nullopt;
    if (status == Z_STREAM_END) return result;
    if (onTail && z.avail_in == 0 && produced < area.size()) return result;
    if (produced == 0 && z.avail_in == inBefore) return std::nullopt;
  }
}

}  // namespace corvane
