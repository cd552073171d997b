// Feeds arbitrary conversations to the messages tab's row pipeline: the first bytes choose the
// protocol, the truncation flags and where frames are cut; the rest splits into the two sides.
// Traps when rows are out of conversation order, pass their direction's bytes, hold invalid
// UTF-8, or when cutting the same bytes into other frames changes any message.

#include <algorithm>
#include <tuple>

#include "corvane/shared/inspector/RawMessageRow.hpp"
#include "wire_decoders_common.hpp"

namespace {

using namespace corvane;

// The frames of both directions alternate; a frame's time is its index, so rows must read in
// ascending time. Chunk lengths come from a small generator seeded by the input.
void cut(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received, std::uint32_t seed,
         RawStream& outSent, RawStream& outReceived) {
  std::size_t at[2] = {0, 0};
  const std::span<const std::uint8_t> sides[2] = {sent, received};
  RawStream* streams[2] = {&outSent, &outReceived};
  std::int64_t index = 0;
  int side = 0;
  while (at[0] < sent.size() || at[1] < received.size()) {
    if (at[side] < sides[side].size()) {
      seed = seed * 1'103'515'245u + 12'345u;
      const std::size_t length = std::min<std::size_t>(1 + (seed >> 16) % 23, sides[side].size() - at[side]);
      streams[side]->starts.push_back({static_cast<std::int64_t>(at[side]), index, static_cast<double>(index)});
      streams[side]->data.insert(streams[side]->data.end(), sides[side].begin() + static_cast<std::ptrdiff_t>(at[side]),
                                 sides[side].begin() + static_cast<std::ptrdiff_t>(at[side] + length));
      at[side] += length;
      ++index;
    }
    side = 1 - side;
  }
}

using Message = std::tuple<FrameDirection, std::int64_t, std::int64_t, std::string, WireMessage::Tone>;

std::vector<Message> messages(const std::vector<RawMessageRow>& rows) {
  std::vector<Message> out;
  for (const RawMessageRow& row : rows) out.emplace_back(row.direction, row.position, row.size, row.text, row.tone);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto protocol = static_cast<RawProtocol>(data[0] % 5);
  const bool truncatedSent = (data[1] & 1) != 0;
  const bool truncatedReceived = (data[1] & 2) != 0;
  const std::uint32_t seed = data[2];
  const auto sides = fuzz::split(data + 3, size - 3);

  RawStream sent, received;
  cut(sides.sent, sides.received, seed, sent, received);
  sent.isComplete = !truncatedSent;
  received.isComplete = !truncatedReceived;
  const auto rows = RawMessageRow::rows(sent, received, protocol);
  fuzz::require(rows.has_value() == (protocol != RawProtocol::unknown));
  if (!rows) return 0;

  double lastOffset = -1;
  std::int64_t lastPosition[2] = {-1, -1};
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const RawMessageRow& row = (*rows)[i];
    fuzz::require(row.id == static_cast<std::int64_t>(i));
    const auto side = static_cast<std::size_t>(row.direction);
    const RawStream& stream = side == 0 ? sent : received;
    fuzz::require(row.position >= 0 && row.size >= 0);
    fuzz::require(row.position + row.size <= static_cast<std::int64_t>(stream.data.size()));
    fuzz::require(row.offset >= lastOffset);
    // Within one direction frames follow the stream, so positions ascend (a point note may
    // share its place with the message it ends in).
    fuzz::require(row.position >= lastPosition[side]);
    lastOffset = row.offset;
    lastPosition[side] = row.position;
    fuzz::require(isWellFormedUtf8(std::string_view(row.text)));
  }

  // The same bytes in other frames decode to the same messages.
  RawStream sentAgain, receivedAgain;
  cut(sides.sent, sides.received, seed ^ 0x9e37'79b9u, sentAgain, receivedAgain);
  sentAgain.isComplete = sent.isComplete;
  receivedAgain.isComplete = received.isComplete;
  const auto again = RawMessageRow::rows(sentAgain, receivedAgain, protocol);
  fuzz::require(again.has_value() && messages(*again) == messages(*rows));
  return 0;
}
