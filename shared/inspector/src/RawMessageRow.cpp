#include "corvane/shared/inspector/RawMessageRow.hpp"

#include <algorithm>
#include <iterator>
#include <thread>
#include <tuple>

#include "corvane/shared/inspector/MQTTDecoder.hpp"
#include "corvane/shared/inspector/MySQLDecoder.hpp"
#include "corvane/shared/inspector/PostgresDecoder.hpp"
#include "corvane/shared/inspector/RedisDecoder.hpp"

namespace corvane {

namespace {

// From this size on each side, starting a thread costs far less than the decoding it takes over.
constexpr std::size_t parallelBytes = 256 * 1024;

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

// Walks one direction's messages in stream order with the chunk each begins in, skipping those
// before the first chunk. Holds nothing but positions, so the usual capture (each direction in
// stream and frame order) is merged into rows without a list of its own.
class Walk {
 public:
  Walk(const std::vector<WireMessage>& messages, const RawStream& stream)
      : messages_(messages), starts_(stream.starts), next_(stream.starts.begin()) {
    settle();
  }
  bool done() const { return at_ == messages_.size(); }
  const Slot& slot() const { return slot_; }
  void advance() {
    ++at_;
    settle();
  }
  // Whether every slot follows the one before it; walks a copy to the end.
  bool ordered() const {
    Walk copy = *this;
    if (copy.done()) return true;
    Slot last = copy.slot();
    for (copy.advance(); !copy.done(); copy.advance()) {
      if (std::tie(copy.slot().frame, copy.slot().start) < std::tie(last.frame, last.start)) return false;
      last = copy.slot();
    }
    return true;
  }

 private:
  void settle() {
    for (; at_ < messages_.size(); ++at_) {
      const std::int64_t start = messages_[at_].start;
      if (start < previous_) next_ = starts_.begin();
      previous_ = start;
      while (next_ != starts_.end() && next_->position <= start) ++next_;
      if (next_ == starts_.begin()) continue;
      const RawStream::ChunkStart& chunk = *std::prev(next_);
      slot_ = {chunk.frameIndex, start, chunk.offset, at_};
      return;
    }
  }

  const std::vector<WireMessage>& messages_;
  const std::vector<RawStream::ChunkStart>& starts_;
  std::vector<RawStream::ChunkStart>::const_iterator next_;
  std::size_t at_ = 0;
  std::int64_t previous_ = -1;
  Slot slot_;
};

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
      // The two sides of Redis are read apart from each other: a large capture's server side is
      // decoded on a thread of its own meanwhile.
      if (sent.size() >= parallelBytes && received.size() >= parallelBytes) {
        WireDecodeResult server;
        std::thread worker([&] { server = RedisDecoder::decode(received, false); });
        WireDecodeResult client = RedisDecoder::decode(sent, true);
        worker.join();
        return std::pair{std::move(client), std::move(server)};
      }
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
  for (int side = 0; side < 2; ++side) {
    if (auto note = leftoverNote(*results[side], *streams[side], protocol)) {
      results[side]->messages.push_back(std::move(*note));
    }
  }
  std::vector<RawMessageRow> out;
  const auto emit = [&](int side, const Slot& slot) {
    WireMessage& message = results[side]->messages[slot.message];
    out.push_back(RawMessageRow{.id = static_cast<std::int64_t>(out.size()),
                                .offset = slot.offset,
                                .size = message.length,
                                .position = message.start,
                                .text = std::move(message.text),
                                .direction = side == 0 ? FrameDirection::sent : FrameDirection::received,
                                .tone = message.tone});
  };
  Walk walks[2] = {Walk(results[0]->messages, sent), Walk(results[1]->messages, received)};
  if (walks[0].ordered() && walks[1].ordered()) {
    // Each direction in frame order already: one merge orders the conversation; on equal keys the
    // sent row goes first, as a stable sort of the sent rows then the received would.
    out.reserve(results[0]->messages.size() + results[1]->messages.size());
    while (!walks[0].done() || !walks[1].done()) {
      const int side = walks[1].done() ? 0 : walks[0].done() ? 1 : before(walks[1].slot(), walks[0].slot()) ? 1 : 0;
      emit(side, walks[side].slot());
      walks[side].advance();
    }
    return out;
  }
  // Frames numbered against the bytes take the sort.
  std::vector<std::pair<int, Slot>> order;
  for (int side = 0; side < 2; ++side) {
    for (const Slot& slot : place(results[side]->messages, *streams[side])) order.emplace_back(side, slot);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return before(a.second, b.second); });
  out.reserve(order.size());
  for (const auto& [side, slot] : order) emit(side, slot);
  return out;
}

}  // namespace corvane
