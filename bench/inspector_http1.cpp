// HTTP/1 parsing as the Inspector's recorder does it, beside the least any reader must do with the
// same bytes: request heads of about 400 bytes per second against a memchr scan for the blank line
// that ends them and against Debian's http-parser (a tokenizer that hands out views of the header
// names and values, kept here as they come, where ours builds the head's record), and large bodies (fixed-length and
// chunked, in 64 KiB reads) in bytes per second against copying them once.

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <array>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/HTTP1MessageReader.hpp"
#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

namespace {

using corvane::HTTP1Event;
using corvane::HTTP1MessageReader;
using corvane::HTTP1Parser;

// A browser's request for a page: 408 bytes.
const std::string requestHead =
    "GET /articles/2024/05/inspecting-traffic.html?utm_source=feed HTTP/1.1\r\n"
    "Host: www.example.com\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
    "Accept-Language: en-GB,en;q=0.5\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Referer: https://www.example.com/\r\n"
    "Cookie: session=4f2a9c1e8b7d\r\n"
    "Connection: keep-alive\r\n"
    "\r\n";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// One keep-alive connection's parser reading head after head.
void BM_HTTP1_RequestHead(benchmark::State& state) {
  const std::vector<std::uint8_t> head = bytes(requestHead);
  HTTP1Parser parser(HTTP1Parser::Kind::request, 65'536);
  // As the recorder reads it: the head from its head event, the message without a second copy.
  parser.messagesKeepHead = state.range(0) == 0;
  std::vector<HTTP1Event> events;
  for (auto _ : state) {
    events.clear();
    parser.feed(head, events);
    benchmark::DoNotOptimize(events.data());
  }
  if (events.size() != 2) state.SkipWithError("the head was not read as one message");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(head.size()));
  state.SetLabel(std::to_string(head.size()) + "-byte head" +
                 (state.range(0) == 0 ? ", messages keep their head" : ", head in the head event only"));
}

void BM_HTTP1_RequestHead_BaselineMemchr(benchmark::State& state) {
  const std::vector<std::uint8_t> head = bytes(requestHead);
  for (auto _ : state) {
    const std::uint8_t* at = head.data();
    const std::uint8_t* end = head.data() + head.size();
    const std::uint8_t* blank = nullptr;
    while (at < end) {
      const auto* feed = static_cast<const std::uint8_t*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (!feed) break;
      if (feed + 2 < end && feed[1] == '\r' && feed[2] == '\n') {
        blank = feed;
        break;
      }
      at = feed + 1;
    }
    benchmark::DoNotOptimize(blank);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(head.size()));
}

// http-parser reading the same head as one keep-alive connection's requests, its callbacks
// keeping the views of the method, the target and every header as a reader of the head must.
struct HeadViews {
  std::string_view target;
  std::array<std::string_view, 32> names;
  std::array<std::string_view, 32> values;
  std::size_t count = 0;
  bool complete = false;
};

int keepTarget(http_parser* parser, const char* at, std::size_t length) {
  static_cast<HeadViews*>(parser->data)->target = {at, length};
  return 0;
}
int keepName(http_parser* parser, const char* at, std::size_t length) {
  auto* views = static_cast<HeadViews*>(parser->data);
  if (views->count < views->names.size()) views->names[views->count++] = {at, length};
  return 0;
}
int keepValue(http_parser* parser, const char* at, std::size_t length) {
  auto* views = static_cast<HeadViews*>(parser->data);
  if (views->count > 0) views->values[views->count - 1] = {at, length};
  return 0;
}
int headDone(http_parser* parser) {
  static_cast<HeadViews*>(parser->data)->complete = true;
  return 0;
}

void BM_HTTP1_RequestHead_BaselineHttpParser(benchmark::State& state) {
  const std::vector<std::uint8_t> head = bytes(requestHead);
  http_parser_settings settings{};
  settings.on_url = keepTarget;
  settings.on_header_field = keepName;
  settings.on_header_value = keepValue;
  settings.on_message_complete = headDone;
  http_parser parser;
  http_parser_init(&parser, HTTP_REQUEST);
  HeadViews views;
  parser.data = &views;
  for (auto _ : state) {
    views.count = 0;
    views.complete = false;
    http_parser_execute(&parser, &settings, reinterpret_cast<const char*>(head.data()), head.size());
    benchmark::DoNotOptimize(views);
  }
  if (!views.complete || views.count != 8) state.SkipWithError("http-parser did not read the head as one message");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(head.size()));
  state.SetLabel(std::to_string(head.size()) + "-byte head, http-parser " +
                 std::to_string(http_parser_version() >> 16) + "." +
                 std::to_string((http_parser_version() >> 8) & 255));
}

// The rule relay's reader taking the same head as a whole message.
void BM_HTTP1_RequestHead_MessageReader(benchmark::State& state) {
  const std::vector<std::uint8_t> head = bytes(requestHead);
  HTTP1MessageReader reader(HTTP1MessageReader::Kind::request, 16'777'216);
  for (auto _ : state) {
    reader.bytes.insert(reader.bytes.end(), head.begin(), head.end());
    auto step = reader.next(std::nullopt, false);
    benchmark::DoNotOptimize(step);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(head.size()));
}

constexpr std::size_t bodyLength = 8 * 1'048'576;
constexpr std::size_t readSize = 65'536;

std::vector<std::uint8_t> fixedResponse() {
  std::vector<std::uint8_t> out = bytes(
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(bodyLength) +
      "\r\n\r\n");
  out.resize(out.size() + bodyLength, 'b');
  return out;
}

std::vector<std::uint8_t> chunkedResponse() {
  std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk(16'384, 'c');
  for (std::size_t sent = 0; sent < bodyLength; sent += chunk.size()) out += "4000\r\n" + chunk + "\r\n";
  out += "0\r\n\r\n";
  return bytes(out);
}

// range(0): 0 fixed length, 1 chunked; range(1): the body bytes captured (the whole body at most
// shows the cost of keeping every byte, which the baseline's single copy matches).
void BM_HTTP1_Body(benchmark::State& state) {
  const std::vector<std::uint8_t> response = state.range(0) == 0 ? fixedResponse() : chunkedResponse();
  std::vector<HTTP1Event> events;
  auto readAll = [&] {
    HTTP1Parser parser(HTTP1Parser::Kind::response, state.range(1));
    for (std::size_t at = 0; at < response.size(); at += readSize) {
      events.clear();
      parser.feed(std::span(response).subspan(at, std::min(readSize, response.size() - at)), events);
    }
    benchmark::DoNotOptimize(events.data());
  };
  // Once untimed: the allocator then serves the captured body from memory it already holds, as in
  // a filter that has run a while, instead of faulting in fresh pages on the first pass only.
  readAll();
  for (auto _ : state) readAll();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(response.size()));
  state.SetLabel(std::string(state.range(0) == 0 ? "fixed" : "chunked") + ", capture " +
                 std::to_string(state.range(1)));
}

void BM_HTTP1_Body_BaselineCopy(benchmark::State& state) {
  const std::vector<std::uint8_t> response = fixedResponse();
  std::vector<std::uint8_t> target(readSize);
  for (auto _ : state) {
    for (std::size_t at = 0; at < response.size(); at += readSize) {
      const std::size_t n = std::min(readSize, response.size() - at);
      std::memcpy(target.data(), response.data() + at, n);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(response.size()));
}

BENCHMARK(BM_HTTP1_RequestHead_BaselineMemchr);
BENCHMARK(BM_HTTP1_RequestHead_BaselineHttpParser);
BENCHMARK(BM_HTTP1_RequestHead)->Arg(0)->Arg(1);
BENCHMARK(BM_HTTP1_RequestHead_MessageReader);
BENCHMARK(BM_HTTP1_Body_BaselineCopy);
BENCHMARK(BM_HTTP1_Body)
    ->Args({0, 0})
    ->Args({0, 1'048'576})
    ->Args({0, bodyLength})
    ->Args({1, 0})
    ->Args({1, bodyLength});

}  // namespace
