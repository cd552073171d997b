#include "corvane/shared/inspector/RawMessageRow.hpp"

#include <algorithm>
#include <tuple>

#include "corvane/shared/inspector/MQTTDecoder.hpp"
#include "corvane/shared/inspector/MySQLDecoder.hpp"
#include "corvane/shared/inspector/PostgresDecoder.hpp"
#include "corvane/shared/inspector/RedisDecoder.hpp"

namespace corvane {

namespace {

struct Keyed {
  std::int64_t frameIndex = 0;
  std::int64_t start = 0;
  RawMessageRow row;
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

void collect(std::vector<Keyed>& into, const std::vector<WireMessage>& messages, const RawStream& stream,
             FrameDirection direction) {
  const auto& starts = stream.starts;
  for (const WireMessage& message : messages) {
    // The last chunk that begins at or before the message.
    const auto after =
        std::upper_bound(starts.begin(), starts.end(), message.start,
                         [](std::int64_t at, const RawStream::ChunkStart& c) { return at < c.position; });
    if (after == starts.begin()) continue;
    const RawStream::ChunkStart& chunk = *std::prev(after);
    into.push_back(
        {chunk.frameIndex, message.start,
         RawMessageRow{0, direction, chunk.offset, message.text, message.tone, message.length, message.start}});
  }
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
  std::vector<Keyed> keyed;
  keyed.reserve(decoded->first.messages.size() + decoded->second.messages.size() + 2);
  for (auto& [result, stream, direction] :
       {std::tuple<WireDecodeResult&, const RawStream&, FrameDirection>{decoded->first, sent, FrameDirection::sent},
        std::tuple<WireDecodeResult&, const RawStream&, FrameDirection>{decoded->second, received,
                                                                        FrameDirection::received}}) {
    if (auto note = leftoverNote(result, stream, protocol)) result.messages.push_back(std::move(*note));
    collect(keyed, result.messages, stream, direction);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.frameIndex, a.start) < std::tie(b.frameIndex, b.start);
  });
  std::vector<RawMessageRow> out;
  out.reserve(keyed.size());
  for (Keyed& k : keyed) {
    k.row.id = static_cast<std::int64_t>(out.size());
    out.push_back(std::move(k.row));
  }
  return out;
}

}  // namespace corvane
