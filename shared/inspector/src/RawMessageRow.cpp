#include "corvane/shared/inspector/RawMessageRow.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "corvane/shared/inspector/MQTTDecoder.hpp"
#include "corvane/shared/inspector/MySQLDecoder.hpp"
#include "corvane/shared/inspector/PostgresDecoder.hpp"
#include "corvane/shared/inspector/RedisDecoder.hpp"

namespace corvane {

namespace {

// Where one message of a direction sits: the frame it begins in and that frame's time. The
// rows are built once, straight into the result, from these and the decoder's messages.
struct Slot {
  std::int64_t frame = 0;
  std::int64_t start = 0;
  double offset = 0;
  std::size_t message = 0;
};

// What the decoder left of the direction, as at most one note after its messages.
std::optional<WireMessage> leftoverNote(const WireDecodeResult& result, const RawStream& stream, RawProtocol protocol) {
  const auto size = static_cast<std::int64_t>(stream.data.size());
  const std::int64_t consumed = std::clamp<std::int64_t>(result.consumed, 0, size);
  const std::int64_t leftover = size - consumed;
  if (leftover <= 0) {
    if (stream.isComplete || size == 0) return std::nullopt;
    return WireMessage{size - 1, 0, "Capture stopped here; later bytes were relayed but not kept",
                       WireMessage::Tone::info};
  }
  const std::string count = std::to_string(leftover);
  std::string text;
  if (result.invalid) {
    text = "Not " + std::string(rawProtocolName(protocol)) + " from here on, " + count + " bytes (see Hex)";
  } else if (!stream.isComplete) {
    text = "Capture stopped inside a message, " + count + " bytes kept";
  } else {
    text = "Incomplete message, " + count + " bytes";
  }
  return WireMessage{consumed, leftover, std::move(text), WireMessage::Tone::info};
}

std::vector<Slot> place(const std::vector<WireMessage>& messages, const RawStream& stream) {
  const auto& starts = stream.starts;
  std::vector<Slot> slots;
  slots.reserve(messages.size());
  // Messages come in stream order, so the chunk cursor mostly walks forward; a message before
  // the previous one searches from the first chunk again.
  auto next = starts.begin();
  std::int64_t previous = -1;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::int64_t start = messages[i].start;
    if (start < previous) next = starts.begin();
    previous = start;
    while (next != starts.end() && next->position <= start) ++next;
    if (next == starts.begin()) continue;
    const RawStream::ChunkStart& chunk = *std::prev(next);
    slots.push_back({chunk.frameIndex, start, chunk.offset, i});
  }
  return slots;
}

bool before(const Slot& a, const Slot& b) { return std::tie(a.frame, a.start) < std::tie(b.frame, b.start); }

}  // namespace

RawProtocol rawMessageProtocol(std::optional<RawProtocol> detected, std::uint16_t remotePort) {
  if (detected) return *detected;
  switch (remotePort) {
    case 1883: return RawProtocol::mqtt;
    case 3306: return RawProtocol::mysql;
    case 5432: return RawProtocol::postgres;
    case 6379: return RawProtocol::redis;
    default: return RawProtocol::unknown;
  }
}

std::string_view rawProtocolName(RawProtocol protocol) {
  switch (protocol) {
    case RawProtocol::redis: return "Redis";
    case RawProtocol::postgres: return "Postgres";
    case RawProtocol::mysql: return "MySQL";
    case RawProtocol::mqtt: return "MQTT";
    case RawProtocol::unknown: break;
  }
  return {};
}

std::optional<std::pair<WireDecodeResult, WireDecodeResult>> decodeStreams(RawProtocol protocol,
                                                                           std::span<const std::uint8_t> sent,
                                                                           std::span<const std::uint8_t> received) {
  switch (protocol) {
    case RawProtocol::redis: {
      WireDecodeResult client = RedisDecoder::decode(sent, true);
      return std::pair{std::move(client), RedisDecoder::decode(received, false)};
    }
    case RawProtocol::postgres: {
      PostgresDecoder::ClientSide client = PostgresDecoder::describeClient(sent);
      WireDecodeResult server = PostgresDecoder::describeServer(received, client.encryptionRequests);
      return std::pair{std::move(client.result), std::move(server)};
    }
    case RawProtocol::mysql: {
      MySQLDecoder::ClientSide client = MySQLDecoder::describeClient(sent);
      WireDecodeResult server = MySQLDecoder::describeServer(received, client.commands, client.capabilities);
      return std::pair{std::move(client.result), std::move(server)};
    }
    case RawProtocol::mqtt: {
      MQTTDecoder::Described client = MQTTDecoder::describe(sent, true, std::nullopt);
      MQTTDecoder::Described server = MQTTDecoder::describe(received, false, client.level);
      return std::pair{std::move(client.result), std::move(server.result)};
    }
    case RawProtocol::unknown: break;
  }
  return std::nullopt;
}

std::optional<std::vector<RawMessageRow>> RawMessageRow::rows(const RawStream& sent, const RawStream& received,
                                                              RawProtocol protocol) {
  auto decoded = decodeStreams(protocol, sent.data, received.data);
  if (!decoded) return std::nullopt;
  const RawStream* streams[2] = {&sent, &received};
  WireDecodeResult* results[2] = {&decoded->first, &decoded->second};
  std::vector<Slot> slots[2];
  for (int side = 0; side < 2; ++side) {
    if (auto note = leftoverNote(*results[side], *streams[side], protocol)) {
      results[side]->messages.push_back(std::move(*note));
    }
    slots[side] = place(results[side]->messages, *streams[side]);
  }
  // Each direction is normally in frame order already, so one merge orders the conversation; on
  // equal keys the sent row goes first, as a stable sort of the sent rows then the received
  // would. Frames numbered against the bytes take the sort.
  std::vector<std::pair<int, Slot>> order;
  order.reserve(slots[0].size() + slots[1].size());
  const auto tagged = [](int side) { return [side](const Slot& s) { return std::pair{side, s}; }; };
  const auto byKey = [](const std::pair<int, Slot>& a, const std::pair<int, Slot>& b) {
    return before(a.second, b.second);
  };
  if (std::is_sorted(slots[0].begin(), slots[0].end(), before) &&
      std::is_sorted(slots[1].begin(), slots[1].end(), before)) {
    std::size_t at[2] = {0, 0};
    while (at[0] < slots[0].size() || at[1] < slots[1].size()) {
      const int side = at[1] == slots[1].size()                   ? 0
                       : at[0] == slots[0].size()                 ? 1
                       : before(slots[1][at[1]], slots[0][at[0]]) ? 1
                                                                  : 0;
      order.emplace_back(side, slots[side][at[side]++]);
    }
  } else {
    for (int side = 0; side < 2; ++side)
      std::transform(slots[side].begin(), slots[side].end(), std::back_inserter(order), tagged(side));
    std::stable_sort(order.begin(), order.end(), byKey);
  }
  std::vector<RawMessageRow> out;
  out.reserve(order.size());
  for (const auto& [side, slot] : order) {
    WireMessage& message = results[side]->messages[slot.message];
    out.push_back(RawMessageRow{static_cast<std::int64_t>(out.size()),
                                side == 0 ? FrameDirection::sent : FrameDirection::received, slot.offset,
                                std::move(message.text), message.tone, message.length, message.start});
  }
  return out;
}

}  // namespace corvane
