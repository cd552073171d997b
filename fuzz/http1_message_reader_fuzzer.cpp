// Feeds arbitrary bytes to the HTTP/1 message reader as requests or as responses (answering
// nothing, a HEAD or a CONNECT, as the input draws), whole and in pieces the input draws. With a
// limit larger than any input it traps when the messages depend on how the bytes arrived or when
// their raw bytes are not exactly the input's; with a small limit it streams what is too large the
// way the rule relay does and traps when a step makes no progress or the buffer keeps bytes it
// should have dropped.

#include "corvane/filter/inspector/capture/HTTP1MessageReader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "input_cuts.hpp"

namespace {

using corvane::HTTP1MessageReader;
using Case = HTTP1MessageReader::Step::Case;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Outcome {
  // Message and interim steps, and the failure or refusal that ended reading.
  std::vector<HTTP1MessageReader::Step> steps;
  std::vector<std::uint8_t> raw;
};

Outcome read(std::span<const std::uint8_t> input, HTTP1MessageReader::Kind kind, std::optional<std::string_view> method,
             std::int64_t limit, corvane::fuzz::InputCuts* cuts, bool stream) {
  HTTP1MessageReader reader(kind, limit);
  Outcome out;
  bool stopped = false;
  bool discarded = false;
  // Every step either reports once or waits for bytes: a loop that goes round more often than
  // there are bytes (plus a few) is a reader that makes no progress.
  auto drain = [&](bool atEnd) {
    for (std::size_t rounds = 0; !stopped; ++rounds) {
      require(rounds <= input.size() + 8);
      HTTP1MessageReader::Step step = reader.next(method, atEnd);
      switch (step.kind) {
        case Case::needMore: return;
        case Case::expectsContinue: continue;
        case Case::message:
          if (!discarded) {
            out.raw.insert(out.raw.end(), step.message().raw.begin(), step.message().raw.end());
          }
          out.steps.push_back(std::move(step));
          if (!discarded) std::get<HTTP1MessageReader::Message>(out.steps.back().payload).raw.clear();
          continue;
        case Case::interim:
          if (!discarded) out.raw.insert(out.raw.end(), step.interimBytes().begin(), step.interimBytes().end());
          out.steps.push_back(std::move(step));
          continue;
        case Case::failed:
          out.steps.push_back(std::move(step));
          stopped = true;
          return;
        case Case::tooLarge:
          if (!stream) {
            out.steps.push_back(std::move(step));
            stopped = true;
            return;
          }
          require(reader.current.has_value());
          discarded = true;
          if (kind == HTTP1MessageReader::Kind::request) {
            require(reader.beginStreaming().has_value());
          } else {
            reader.drainUnchanged();
          }
          continue;
      }
    }
  };
  for (std::size_t at = 0, piece = 0; at < input.size() && !stopped; at += piece) {
    piece = cuts ? cuts->nextPiece() : input.size();
    const auto part = input.subspan(at, std::min(piece, input.size() - at));
    reader.bytes.insert(reader.bytes.end(), part.begin(), part.end());
    drain(false);
    if (reader.discardsBody && reader.current) require(reader.current->position == 0 || stopped);
  }
  drain(true);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  struct Setup {
    HTTP1MessageReader::Kind kind;
    std::optional<std::string_view> method;
  };
  const std::array<Setup, 3> responses{Setup{HTTP1MessageReader::Kind::response, std::nullopt},
                                       Setup{HTTP1MessageReader::Kind::response, "head"},
                                       Setup{HTTP1MessageReader::Kind::response, "CONNECT"}};
  corvane::fuzz::InputCuts cuts(input);
  const Setup setup = corvane::fuzz::looksLikeResponse(input) ? responses[cuts.pick(responses.size())]
                                                              : Setup{HTTP1MessageReader::Kind::request, std::nullopt};
  const std::int64_t large = 1 << 20;
  const Outcome whole = read(input, setup.kind, setup.method, large, nullptr, false);
  // What was read is exactly the front of the input, byte for byte.
  require(whole.raw.size() <= size && std::equal(whole.raw.begin(), whole.raw.end(), data));
  const Outcome cut = read(input, setup.kind, setup.method, large, &cuts, false);
  require(cut.steps == whole.steps);
  require(cut.raw == whole.raw);
  read(input, setup.kind, setup.method, 64, cuts.pick(2) == 0 ? &cuts : nullptr, true);
  return 0;
}
