// Feeds arbitrary bytes to the HTTP/1 parser, as requests or as responses (answering nothing, a
// HEAD, a CONNECT or a GET and a POST, as the input draws, with messages keeping their head or
// not), whole and in pieces the input draws, closing the connection the way its owner does.
// Besides the sanitizers' checks it traps when the events depend on where the input was cut, or
// when a result breaks what owners rely on: captured bodies within their limit, wire counts within
// the input, held bytes within the parser's bounds, silence after a failure.

#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input_cuts.hpp"

namespace {

using corvane::HTTP1Event;
using corvane::HTTP1Parser;
using Case = HTTP1Parser::State::Case;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Run {
  std::vector<HTTP1Event> events;
  HTTP1Parser::State state;
  std::vector<std::uint8_t> afterUpgrade;
};

// Neighbouring body slices joined: their cut depends on the input's, their bytes must not.
std::vector<HTTP1Event> joined(const std::vector<HTTP1Event>& events) {
  std::vector<HTTP1Event> out;
  for (const HTTP1Event& event : events) {
    if (event.kind == HTTP1Event::Case::bodyData && !out.empty() && out.back().kind == HTTP1Event::Case::bodyData) {
      auto& data = std::get<std::vector<std::uint8_t>>(out.back().payload);
      data.insert(data.end(), event.data().begin(), event.data().end());
    } else {
      out.push_back(event);
    }
  }
  return out;
}

Run parse(std::span<const std::uint8_t> input, HTTP1Parser::Kind kind, const std::vector<std::string>& methods,
          std::int64_t bodyLimit, bool messagesKeepHead, corvane::fuzz::InputCuts* cuts) {
  HTTP1Parser parser(kind, bodyLimit);
  parser.methods = methods;
  parser.messagesKeepHead = messagesKeepHead;
  Run run;
  for (std::size_t at = 0, piece = 0; at < input.size(); at += piece) {
    piece = cuts ? cuts->nextPiece() : input.size();
    const auto part = input.subspan(at, std::min(piece, input.size() - at));
    if (parser.state.kind == Case::upgraded) {
      run.afterUpgrade.insert(run.afterUpgrade.end(), part.begin(), part.end());
      continue;
    }
    const bool wasFailed = parser.state.kind == Case::failed;
    const std::size_t before = run.events.size();
    parser.feed(part, run.events);
    if (wasFailed) require(run.events.size() == before);
    run.afterUpgrade.insert(run.afterUpgrade.end(), parser.remainder.begin(), parser.remainder.end());
    parser.remainder.clear();
    require(parser.line.size() <= HTTP1Parser::headLimit);
    require(static_cast<std::int64_t>(parser.captured.size()) <= std::max<std::int64_t>(bodyLimit, 0));
    require(parser.trailers.size() <= HTTP1Parser::trailersKept);
    require(parser.trailerBytes <= HTTP1Parser::trailerSectionLimit);
    require(parser.retainedBytes() >= 0);
    if (parser.state.kind == Case::fixed || parser.state.kind == Case::chunkData) require(parser.state.due >= 1);
  }
  run.state = parser.state;
  switch (parser.state.kind) {
    case Case::untilClose: parser.finishMessage(true, run.events); break;
    case Case::fixed:
    case Case::chunkSize:
    case Case::chunkData:
    case Case::chunkDataEnd:
    case Case::trailers: parser.finishMessage(false, run.events); break;
    default: break;
  }
  run.events = joined(run.events);

  std::int64_t wire = 0;
  int failures = 0;
  for (const HTTP1Event& event : run.events) {
    if (event.kind == HTTP1Event::Case::failed) ++failures;
    if (event.kind != HTTP1Event::Case::message) continue;
    const auto& message = event.message();
    require(message.body.size >= 0 && message.wireBytes >= 0);
    require(static_cast<std::int64_t>(message.body.data.size()) <= std::min(message.body.size, bodyLimit));
    // Without its head the message holds an empty one; its head event has it.
    if (!messagesKeepHead) require(message.head == corvane::HTTP1Head{});
    wire += message.wireBytes;
  }
  require(failures <= 1);
  require(failures == 0 || run.events.back().kind == HTTP1Event::Case::failed);
  require(wire <= static_cast<std::int64_t>(input.size()));
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  struct Setup {
    HTTP1Parser::Kind kind;
    std::vector<std::string> methods;
    std::int64_t bodyLimit;
    bool messagesKeepHead = true;
  };
  const std::vector<Setup> setups{
      {HTTP1Parser::Kind::response, {}, 0},
      {HTTP1Parser::Kind::response, {"HEAD"}, 1'024},
      {HTTP1Parser::Kind::response, {"CONNECT"}, 16},
      {HTTP1Parser::Kind::response, {"GET", "POST"}, 64},
  };
  corvane::fuzz::InputCuts cuts(input);
  Setup setup = corvane::fuzz::looksLikeResponse(input) ? setups[cuts.pick(setups.size())]
                                                        : Setup{HTTP1Parser::Kind::request, {}, 64};
  setup.messagesKeepHead = cuts.pick(2) == 0;
  const Run whole = parse(input, setup.kind, setup.methods, setup.bodyLimit, setup.messagesKeepHead, nullptr);
  const Run cut = parse(input, setup.kind, setup.methods, setup.bodyLimit, setup.messagesKeepHead, &cuts);
  require(cut.events == whole.events);
  require(cut.state == whole.state);
  require(cut.afterUpgrade == whole.afterUpgrade);
  return 0;
}
