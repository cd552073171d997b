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

// One direction's rows in stream order, with the number of the frame each begins in.
struct Placed {
  std::vector<RawMessageRow> rows;
  std::vector<std::int64_t> frames;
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

void collect(Placed& into, std::vector<WireMessage>& messages, const RawStream& stream, FrameDirection direction) {
  const auto& starts = stream.starts;
  into.rows.reserve(messages.size());
  into.frames.reserve(messages.size());
  // Messages come in stream order, so the chunk cursor mostly walks forward; a message before
  // the previous one searches again.
  auto next = starts.begin();
  std::int64_t previous = -1;
  for (WireMessage& message : messages) {
    if (message.start < previous) next = starts.begin();
    previous = message.start;
    while (next != starts.end() && next->position <= message.start) ++next;
    if (next == starts.begin()) continue;
    const RawStream::ChunkStart& chunk = *std::prev(next);
    into.rows.push_back(RawMessageRow{0, direction, chunk.offset, std::move(message.text), message.tone, message.length,
                                      message.start});
    into.frames.push_back(chunk.frameIndex);
  }
}

bool inOrder(const Placed& placed) {
  for (std::size_t i = 1; i < placed.rows.size(); ++i) {
    if (std::tie(placed.frames[i], placed.rows[i].position) <
        std::tie(placed.frames[i - 1], placed.rows[i - 1].position)) {
      return false;
    }
  }
  return true;
}

}  // namespace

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
  Placed placed[2];
  const RawStream* streams[2] = {&sent, &received};
  WireDecodeResult* results[2] = {&decoded->first, &decoded->second};
  for (int side = 0; side < 2; ++side) {
    if (auto note = leftoverNote(*results[side], *streams[side], protocol)) {
      results[side]->messages.push_back(std::move(*note));
    }
    collect(placed[side], results[side]->messages, *streams[side],
            side == 0 ? FrameDirection::sent : FrameDirection::received);
  }
  std::vector<RawMessageRow> out;
  out.reserve(placed[0].rows.size() + placed[1].rows.size());
  if (inOrder(placed[0]) && inOrder(placed[1])) {
    // Each direction is already in frame order, so one merge orders the conversation; on equal
    // keys the sent row goes first, as a stable sort of the sent rows then the received would.
    std::size_t at[2] = {0, 0};
    const auto key = [&](int side) {
      return std::tie(placed[side].frames[at[side]], placed[side].rows[at[side]].position);
    };
    while (at[0] < placed[0].rows.size() || at[1] < placed[1].rows.size()) {
      const int side = at[1] == placed[1].rows.size()   ? 0
                       : at[0] == placed[0].rows.size() ? 1
                       : key(1) < key(0)                ? 1
                                                        : 0;
      out.push_back(std::move(placed[side].rows[at[side]++]));
    }
  } else {
    struct Key {
      std::int64_t frame;
      std::int64_t start;
      int side;
      std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(out.capacity());
    for (int side = 0; side < 2; ++side) {
      for (std::size_t i = 0; i < placed[side].rows.size(); ++i) {
        keys.push_back({placed[side].frames[i], placed[side].rows[i].position, side, i});
      }
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return std::tie(a.frame, a.start) < std::tie(b.frame, b.start);
    });
    for (const Key& k : keys) out.push_back(std::move(placed[k.side].rows[k.at]));
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i].id = static_cast<std::int64_t>(i);
  return out;
}

}  // namespace corvane
