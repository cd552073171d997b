// What the stream views show of frames: labels, texts, previews, offsets, the hex dump, and the
// AI answer joined from its deltas in each dialect.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corvane/shared/inspector/StreamFrameText.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

StreamFrame frame(FrameKind kind, std::string_view payload = {}) {
  StreamFrame f;
  f.kind = std::move(kind);
  f.payload = bytes(payload);
  f.size = static_cast<std::int64_t>(payload.size());
  return f;
}

StreamFrame closeFrame(std::optional<std::int64_t> code, std::optional<std::string> reason) {
  StreamFrame f = frame(FrameKind::webSocketControl(8));
  f.closeCode = code;
  f.closeReason = std::move(reason);
  return f;
}

TEST(StreamFrameText, SummaryNamesEachKind) {
  const std::vector<std::pair<StreamFrame, std::string>> cases = {
      {frame(FrameKind::sseEvent("delta")), "delta"},        {frame(FrameKind::sseEvent("")), ""},
      {frame(FrameKind::webSocketText()), "text"},           {frame(FrameKind::webSocketBinary()), "binary"},
      {frame(FrameKind::grpcMessage()), "message"},          {frame(FrameKind::raw()), "data"},
      {closeFrame(std::nullopt, std::nullopt), "close"},     {closeFrame(1001, std::nullopt), "close 1001"},
      {frame(FrameKind::webSocketControl(9)), "ping"},       {frame(FrameKind::webSocketControl(10)), "pong"},
      {frame(FrameKind::webSocketControl(11)), "opcode 11"},
  };
  for (const auto& [f, expected] : cases) EXPECT_EQ(frameSummaryText(f), expected) << expected;
}

TEST(StreamFrameText, CloseFramesShowTheirReasonOrNothing) {
  EXPECT_EQ(framePayloadText(closeFrame(1000, "bye")), "bye");
  EXPECT_EQ(framePayloadText(closeFrame(1001, std::nullopt)), "");
  EXPECT_EQ(framePreviewText(closeFrame(1001, std::nullopt)), "");
  EXPECT_FALSE(framePayloadText(frame(FrameKind::webSocketControl(9), "x")).has_value());
  EXPECT_FALSE(framePayloadText(frame(FrameKind::webSocketBinary(), "x")).has_value());
}

TEST(StreamFrameText, TextIsRepairedUtf8) {
  EXPECT_EQ(framePayloadText(frame(FrameKind::webSocketText(),
                                   "a\xff"
                                   "b")),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(StreamFrameText, PreviewsCutTextToOneLineOrShowSizeAndHex) {
  EXPECT_EQ(framePreviewText(frame(FrameKind::sseEvent("m"), "a\r\nb\nc")), "a  b c");
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += i % 2 ? "\xC3\xA9" : "x";
  const std::string preview = framePreviewText(frame(FrameKind::webSocketText(), thousand));
  EXPECT_EQ(preview, thousand.substr(0, 450));  // 150 one-byte and 150 two-byte scalars

  StreamFrame binary = frame(FrameKind::webSocketBinary());
  binary.payload = Bytes(2048);
  for (std::size_t i = 0; i < binary.payload.size(); ++i) binary.payload[i] = static_cast<std::uint8_t>(i);
  binary.size = 2048;
  EXPECT_EQ(framePreviewText(binary), "2.0 KB  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");

  StreamFrame compressed = frame(FrameKind::webSocketText(), "\x78\x9c\x01");
  compressed.inflated = false;
  EXPECT_FALSE(framePayloadText(compressed).has_value());
  EXPECT_EQ(framePreviewText(compressed), "compressed, 3 B  78 9c 01");

  EXPECT_EQ(framePreviewText(frame(FrameKind::grpcMessage())), "");
}

TEST(StreamFrameText, OffsetsInSecondsThenMinutes) {
  const std::vector<std::pair<double, std::string>> cases = {{-3, "+0.00 s"},
                                                             {0.5, "+0.50 s"},
                                                             {59.999, "+60.00 s"},
                                                             {60, "+1:00.00"},
                                                             {61.5, "+1:01.50"},
                                                             {3600, "+60:00.00"},
                                                             {999'999'999, "+16666666:39.00"},
                                                             {1e9, "+?"},
                                                             {std::numeric_limits<double>::infinity(), "+?"},
                                                             {std::nan(""), "+?"}};
  for (const auto& [offset, expected] : cases) EXPECT_EQ(frameOffsetText(offset), expected) << offset;
}

TEST(StreamFrameText, HexDumpRowsOfSixteenWithAGapAndPadding) {
  Bytes data(20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x41 + i);
  data[2] = 0x0a;
  const std::string dump = hexDump(data, 4096);
  const auto newline = dump.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(dump.substr(0, newline), "00000000  41 42 0a 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  AB.DEFGHIJKLMNOP");
  EXPECT_EQ(dump.substr(newline + 1), "00000010  51 52 53 54" + std::string(48 - 11, ' ') + "  QRST");
  EXPECT_EQ(hexDump(data, 4), "00000000  41 42 0a 44" + std::string(37, ' ') + "  AB.D");
  EXPECT_EQ(hexDump({}, 4096), "");
  EXPECT_EQ(hexDump(data, 0), "");
}

struct DeltaCase {
  std::string name;
  std::string payload;
  std::optional<AIStreamFormat> format;
  std::string text;
};

class AIStreamDeltas : public testing::TestWithParam<DeltaCase> {};

TEST_P(AIStreamDeltas, ReadTheFirstDialectThatApplies) {
  const DeltaCase& c = GetParam();
  const auto delta = aiStreamDelta(bytes(c.payload));
  ASSERT_EQ(delta.has_value(), c.format.has_value());
  if (!delta) return;
  EXPECT_EQ(delta->first, *c.format);
  EXPECT_EQ(delta->second, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AIStreamDeltas,
    testing::Values(
        DeltaCase{"NotJson", "data: hi", std::nullopt, ""},
        DeltaCase{"ArrayAtTop", R"([{"type":"x_delta","text":"a"}])", std::nullopt, ""},
        DeltaCase{"Anthropic", R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}})",
                  AIStreamFormat::anthropic, "Hi"},
        DeltaCase{"AnthropicOtherDelta",
                  R"({"type":"content_block_delta","delta":{"type":"input_json_delta","text":"{"}})", std::nullopt, ""},
        DeltaCase{"AnthropicWithoutDeltaObjectFallsThrough", R"({"type":"content_block_delta","text":"t"})",
                  AIStreamFormat::textDelta, "t"},
        DeltaCase{"OpenAIResponses", R"({"type":"response.output_text.delta","delta":"ok"})", AIStreamFormat::openAI,
                  "ok"},
        DeltaCase{"OpenAIChat", R"({"choices":[{"delta":{"content":"yo"}}]})", AIStreamFormat::openAI, "yo"},
        DeltaCase{"OpenAICompletion", R"({"choices":[{"text":"tx"}]})", AIStreamFormat::openAI, "tx"},
        DeltaCase{"OpenAIChoiceWithoutText", R"({"choices":[{"delta":{"role":"assistant"}}],"type":"a_delta",
                  "text":"no"})",
                  std::nullopt, ""},
        DeltaCase{"EmptyChoicesGoOn", R"({"choices":[],"type":"a_delta","text":"t"})", AIStreamFormat::textDelta, "t"},
        DeltaCase{"Gemini", R"({"candidates":[{"content":{"parts":[{"text":"a"},{"x":1},{"text":"b"}]}}]})",
                  AIStreamFormat::gemini, "ab"},
        DeltaCase{"GeminiEmpty", R"({"candidates":[{"content":{"parts":[{"x":1}]}}]})", std::nullopt, ""},
        DeltaCase{"GeminiEmptyContentGoesOn", R"({"candidates":[{"content":{}}],"type":"b_delta","text":"z"})",
                  AIStreamFormat::textDelta, "z"},
        DeltaCase{"TextDelta", R"({"type":"thinking_delta","text":"hm"})", AIStreamFormat::textDelta, "hm"},
        DeltaCase{"TypeNotEndingInDelta", R"({"type":"message_start","text":"x"})", std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

TEST(AssembledAIStream, JoinsDeltasOfMixedDialectsUnderTheFirst) {
  std::vector<StreamFrame> frames = {
      frame(FrameKind::sseEvent("message"), R"({"choices":[{"delta":{"content":"Hel"}}]})"),
      frame(FrameKind::sseEvent("message"), R"({"candidates":[{"content":{"parts":[{"text":"lo"}]}}]})"),
      frame(FrameKind::webSocketBinary(), R"({"choices":[{"delta":{"content":"X"}}]})"),
      frame(FrameKind::webSocketText(), R"({"candidates":[{"content":{"parts":[{"text":"!"}]}}]})"),
      frame(FrameKind::sseEvent("message"), " [DONE]\n")};
  frames[1].direction = FrameDirection::received;
  StreamFrame compressed = frame(FrameKind::webSocketText(), R"({"choices":[{"delta":{"content":"Y"}}]})");
  compressed.inflated = false;
  frames.push_back(compressed);
  const AssembledAIStream joined = assembledAIStream(frames);
  EXPECT_EQ(joined.text, "Hello!");
  EXPECT_EQ(joined.format, AIStreamFormat::openAI);
  EXPECT_EQ(joined.count, 3);
}

TEST(AssembledAIStream, WithoutDeltasShowsTheEventsOnePerLine) {
  const AssembledAIStream joined = assembledAIStream({frame(FrameKind::sseEvent("ping"), R"({"type":"ping"})"),
                                                      frame(FrameKind::sseEvent("message"), "[DONE]"),
                                                      frame(FrameKind::sseEvent("note"), " two \n")});
  EXPECT_EQ(joined.text, "{\"type\":\"ping\"}\n two \n");
  EXPECT_EQ(joined.format, AIStreamFormat::plain);
  EXPECT_EQ(joined.count, 2);
  EXPECT_EQ(assembledAIStream({}), AssembledAIStream{});
}

}  // namespace
}  // namespace corvane
