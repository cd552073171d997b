// How a body is laid out for the body view: its form, its display lines and colour runs, the
// placeholder sentences, the partial note and which SVG pictures may be drawn.

#include <gtest/gtest.h>

#include <zlib.h>

#include <QBuffer>
#include <QImage>

#include "corvane/app/inspector/panes/BodyLayout.hpp"
#include "corvane/app/inspector/panes/BodyViewModel.hpp"
#include "corvane/app/inspector/panes/DemoExchanges.hpp"

namespace corvane {
namespace {

using Form = BodyLayout::Form;
using Kind = JSONPretty::TokenKind;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

CapturedBody whole(std::string_view text, std::optional<std::string> type = std::nullopt) {
  return {static_cast<std::int64_t>(text.size()), std::move(type), bytes(text)};
}

CapturedBody whole_(std::string_view text) { return whole(text); }

std::vector<std::string> lineTexts(std::string_view text, const std::vector<DisplayLine>& lines) {
  std::vector<std::string> out;
  for (const DisplayLine& line : lines) out.emplace_back(text.substr(line.offset, line.length));
  return out;
}

TEST(BodyLayoutLines, SplitAtLineFeedsAndCutLongLinesOutsideUTF8Sequences) {
  struct Row {
    std::string text;
    std::size_t limit;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows{
      {"", 10, {}},
      {"one", 10, {"one"}},
      {"a\nb", 10, {"a", "b"}},
      {"a\n\nb", 10, {"a", "", "b"}},
      {"head\n\n", 10, {"head", "", ""}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      // "é" is two bytes: the cut moves back before it rather than split it.
      {"abc\xC3\xA9z", 4, {"abc", "\xC3\xA9z"}},
  };
  for (const Row& row : rows) EXPECT_EQ(lineTexts(row.text, displayLines(row.text, row.limit)), row.lines) << row.text;
}

TEST(BodyLayoutLines, ColouredRunsCoverEachLineWithTheTokensKinds) {
  const std::string text = "{\n  \"a\": \"x y\",\n  \"n\": -1.5e3,\n  \"t\": null\n}";
  const std::vector<DisplayLine> lines = colouredLines(text);
  ASSERT_EQ(lines.size(), 5u);
  for (const DisplayLine& line : lines) {
    std::size_t covered = 0;
    for (const TokenRun& run : line.runs) covered += run.length;
    EXPECT_EQ(covered, line.length);
  }
  EXPECT_EQ(lines[1].runs, (std::vector<TokenRun>{{Kind::whitespace, 2},
                                                  {Kind::key, 3},
                                                  {Kind::punctuation, 1},
                                                  {Kind::whitespace, 1},
                                                  {Kind::string, 5},
                                                  {Kind::punctuation, 1}}));
  EXPECT_EQ(lines[2].runs[4], (TokenRun{Kind::number, 6}));
  EXPECT_EQ(lines[3].runs[4], (TokenRun{Kind::literal, 4}));
}

TEST(BodyLayoutForms, EachBodyTakesTheFormThatSuitsIt) {
  struct Row {
    const char* what;
    CapturedBody body;
    std::optional<std::string> type;
    Form form;
    std::string text;
  };
  const std::string nul("a\0b", 3);
  const std::vector<Row> rows{
      {"no bytes, size 0", {}, std::nullopt, Form::empty, ""},
      {"bytes not here", {2048, std::nullopt, {}}, std::nullopt, Form::pending, ""},
      {"JSON without a type", whole(R"({"a":1})"), std::nullopt, Form::json, "{\n  \"a\": 1\n}"},
      {"declared JSON that does not parse", whole("{oops"), "application/json", Form::text, "{oops"},
      {"HTML that happens to be JSON", whole(R"({"a":1})"), "text/html", Form::text, R"({"a":1})"},
      {"UTF-8 with a NUL", whole(nul), "text/plain", Form::binary, ""},
      {"not UTF-8", whole("\xFF\xFE"), std::nullopt, Form::binary, ""},
      {"image type in capitals with parameters", whole("GIF89a"), "IMAGE/GIF; q=1", Form::image, ""},
  };
  for (const Row& row : rows) {
    const BodyLayout layout = layOutBody(row.body, row.type, {});
    EXPECT_EQ(layout.form, row.form) << row.what;
    EXPECT_EQ(layout.text, row.text) << row.what;
    if (row.form == Form::binary || row.form == Form::pending) {
      EXPECT_EQ(layout.size, row.body.size) << row.what;
    }
  }
}

TEST(BodyLayoutForms, ContentCodingIsUndoneBeforeTheFormIsChosen) {
  const InspectorSession session = demoJSONExchange();
  const HTTPResponseRecord& response = *session.response;
  const BodyLayout layout = layOutBody(response.body, response.body.contentType, response.headers);
  EXPECT_EQ(layout.form, Form::json);
  EXPECT_TRUE(layout.coloured);
  EXPECT_EQ(layout.text.substr(0, 14), "{\n  \"page\": 2,");
  EXPECT_EQ(layout.lines.size(), static_cast<std::size_t>(std::ranges::count(layout.text, '\n') + 1));

  // Without the header the same bytes are what they are: gzip, so binary.
  EXPECT_EQ(layOutBody(response.body, response.body.contentType, {}).form, Form::binary);
}

TEST(BodyLayoutForms, ColouringStopsAboveTwoHundredThousandCharacters) {
  // A JSON string re-indents to itself: quotes plus the characters inside.
  const auto ofLength = [](std::size_t n, std::string_view unit) {
    std::string inner;
    while (inner.size() + unit.size() <= n - 2) inner += unit;
    return "\"" + inner + "\"";
  };
  const BodyLayout exact = layOutBody(whole(ofLength(bodyColouringLimit, "a")), std::nullopt, {});
  ASSERT_EQ(exact.text.size(), bodyColouringLimit);
  EXPECT_TRUE(exact.coloured);
  EXPECT_FALSE(exact.lines.front().runs.empty());
  const BodyLayout over = layOutBody(whole(ofLength(bodyColouringLimit + 1, "a")), std::nullopt, {});
  ASSERT_EQ(over.form, Form::json);
  ASSERT_EQ(over.text.size(), bodyColouringLimit + 1);
  EXPECT_FALSE(over.coloured);
  EXPECT_TRUE(over.lines.front().runs.empty());
  // Characters, not bytes: 100 000 two-byte letters are 100 002 characters.
  const BodyLayout wide = layOutBody(whole(ofLength(200'002, "\xC3\xA9")), std::nullopt, {});
  EXPECT_GT(wide.text.size(), bodyColouringLimit);
  EXPECT_TRUE(wide.coloured);
}

TEST(BodyLayoutPreview, ALargeBodysFirstPageIsTheStartOfItsWholeLayout) {
  const InspectorSession large = demoLargeJSONExchange(2'000'000);
  const HTTPResponseRecord& response = *large.response;
  const std::optional<BodyLayout> first = previewBody(response.body, response.body.contentType, response.headers);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->form, Form::json);
  EXPECT_FALSE(first->coloured);
  const BodyLayout whole = layOutBody(response.body, response.body.contentType, response.headers);
  ASSERT_GT(first->lines.size(), 100u);
  ASSERT_LT(first->lines.size(), whole.lines.size());
  const std::vector<std::string> firstLines = lineTexts(first->text, first->lines);
  const std::vector<std::string> wholeLines = lineTexts(whole.text, whole.lines);
  std::size_t shared = 0;
  while (shared < firstLines.size() && firstLines[shared] == wholeLines[shared]) ++shared;
  // Only where the start was cut may the page differ from the whole.
  EXPECT_GE(shared + 1, firstLines.size());

  // Small bodies are laid out whole at once; pictures and bytes that are no text get no page.
  EXPECT_FALSE(previewBody(demoJSONExchange().response->body, std::nullopt, demoJSONExchange().response->headers));
  std::vector<std::uint8_t> big(previewThreshold + 1, 'a');
  EXPECT_FALSE(previewBody(CapturedBody{static_cast<std::int64_t>(big.size()), std::nullopt, big}, "image/png", {}));
  big[10] = 0;
  EXPECT_FALSE(previewBody(CapturedBody{static_cast<std::int64_t>(big.size()), std::nullopt, big}, std::nullopt, {}));

  // A text whose kept start ends inside a two-byte letter: the letter is left out, not refused.
  std::string text = "line one\nline two\n";
  while (text.size() < previewTextBytes - 1) text += 'x';
  text += "\xC3\xA9 more after the cut";
  const std::optional<BodyLayout> cut = previewBody(whole_(text), "text/plain", {});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->form, Form::text);
  const std::vector<std::string> cutLines = lineTexts(cut->text, cut->lines);
  ASSERT_GT(cutLines.size(), 3u);
  EXPECT_EQ(cutLines[0], "line one");
  EXPECT_EQ(cutLines[1], "line two");
  EXPECT_EQ(cut->text.find('\xC3'), std::string::npos) << "the cut letter is left out";
  EXPECT_EQ(cut->text.back(), 'x');
}

TEST(BodyLayoutTexts, PlaceholdersAndPartialNote) {
  EXPECT_EQ(emptyBodyText(), "No body.");
  EXPECT_EQ(notCapturedBodyText(2048), "2.0 KB sent, bytes not captured.");
  EXPECT_EQ(undecodableImageText(12'288), "Image, 12.0 KB, not decodable.");
  EXPECT_EQ(binaryBodyText(1'234'567, ","), "binary 1,234,567 bytes");
  EXPECT_EQ(binaryBodyText(999, ","), "binary 999 bytes");
  EXPECT_EQ(binaryBodyText(1000, ""), "binary 1000 bytes");

  CapturedBody partial{1'048'576, std::nullopt, std::vector<std::uint8_t>(65'536, 'a')};
  EXPECT_EQ(partialBodyNote(partial), "first 64.0 KB of 1.0 MB");
  EXPECT_EQ(partialBodyNote(whole("all")), std::nullopt) << "all bytes held";
  EXPECT_EQ(partialBodyNote(CapturedBody{500, std::nullopt, {}}), std::nullopt) << "no bytes held";
}

TEST(BodyImages, SVGMayNameNothingOutsideItself) {
  struct Row {
    const char* svg;
    bool allowed;
  };
  const std::vector<Row> rows{
      {R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)", true},
      {R"(<svg><use href="#dot"/><image href="data:image/png;base64,AAAA"/></svg>)", true},
      {R"(<svg><image xlink:href="file:///etc/passwd"/></svg>)", false},
      {R"(<svg><image HREF = 'https://tracker.example/p.png'/></svg>)", false},
      {R"svg(<svg><style>rect{fill:url( "http://x/y" )}</style></svg>)svg", false},
      {R"svg(<svg><rect style="fill:url(#g)"/></svg>)svg", true},
      {R"(<!DOCTYPE svg [<!ENTITY e SYSTEM "file:///etc/hostname">]><svg>&e;</svg>)", false},
  };
  for (const Row& row : rows) EXPECT_EQ(svgIsSelfContained(bytes(row.svg)), row.allowed) << row.svg;
}

TEST(BodyImages, DecodedOffTheMainThreadFormOrNothing) {
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  const QImage decoded = BodyViewModel::decodeImage({png.begin(), png.end()});
  EXPECT_EQ(decoded.size(), QSize(8, 6));
  EXPECT_TRUE(BodyViewModel::decodeImage(bytes("not a picture")).isNull());
  // A well-formed PNG header claiming 60 000 by 60 000 pixels, far past the allocation limit.
  std::vector<std::uint8_t> huge(png.begin(), png.end());
  huge[16] = 0x00, huge[17] = 0x00, huge[18] = 0xEA, huge[19] = 0x60;
  huge[20] = 0x00, huge[21] = 0x00, huge[22] = 0xEA, huge[23] = 0x60;
  const uLong crc = crc32(0, huge.data() + 12, 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_TRUE(BodyViewModel::decodeImage(huge).isNull());
  EXPECT_EQ(BodyViewModel::decodeImage(bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3">)"
                                             R"(<rect width="4" height="3" fill="red"/></svg>)"))
                .size(),
            QSize(4, 3));
  EXPECT_TRUE(BodyViewModel::decodeImage(bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                                               R"(<image href="file:///usr/share/pixmaps/debian-logo.png"/></svg>)"))
                  .isNull());
}

}  // namespace
}  // namespace corvane
