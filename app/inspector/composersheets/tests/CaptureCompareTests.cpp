// The capture comparison: the summary columns, the header and body lines compared with the
// capture on the old side, the note for a body not loaded, and the sheet following the store.

#include <gtest/gtest.h>

#include "ComposerSheetsTestSupport.hpp"
#include "corvane/app/inspector/composersheets/CaptureCompareSheetModel.hpp"

namespace corvane {
namespace {

using Kind = LineDiff::Kind;
using Part = CaptureCompare::Part;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

InspectorSession capture(std::vector<HTTPHeader> headers, std::string_view body) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = 42;
  s.phase = SessionPhase::complete;
  s.serverName = "api.example.com";
  s.request = HTTPRequestRecord{"GET", "/v1/items", "HTTP/1.1", {}, {}};
  s.response = HTTPResponseRecord{200, "OK", std::move(headers), {}};
  s.response->body.data = bytes(body);
  s.response->body.size = static_cast<std::int64_t>(body.size());
  s.timing.completed = 0.25;
  s.bytesReceived = 2048;
  return s;
}

ComposerResponse response(std::vector<HTTPHeader> headers, std::string_view body) {
  ComposerResponse r;
  r.status = 200;
  r.reason = "OK";
  r.headers = std::move(headers);
  r.body = bytes(body);
  r.size = body.size();
  r.timing.total = 0.085;
  return r;
}

std::vector<std::pair<Kind, std::string>> shown(const std::vector<LineDiff::Line>& lines) {
  std::vector<std::pair<Kind, std::string>> out;
  for (const LineDiff::Line& line : lines) out.emplace_back(line.kind, line.text);
  return out;
}

TEST(CaptureCompare, HeadersCompareWithoutRegardToOrderOrNameCaseAndValuesExactly) {
  const InspectorSession captured =
      capture({{"Content-Type", "application/json"}, {"ETag", "\"a1\""}, {"Cache-Control", "no-store"}}, "");
  const auto same = CaptureCompare::lines(
      captured, response({{"cache-control", "no-store"}, {"etag", "\"a1\""}, {"CONTENT-TYPE", "application/json"}}, ""),
      Part::headers);
  ASSERT_EQ(same.size(), 3u);
  for (const LineDiff::Line& line : same) EXPECT_EQ(line.kind, Kind::same) << line.text;

  const auto changed = CaptureCompare::lines(
      captured, response({{"cache-control", "no-store"}, {"etag", "\"b2\""}, {"content-type", "application/json"}}, ""),
      Part::headers);
  EXPECT_EQ(shown(changed), (std::vector<std::pair<Kind, std::string>>{{Kind::same, "cache-control: no-store"},
                                                                       {Kind::same, "content-type: application/json"},
                                                                       {Kind::removed, "etag: \"a1\""},
                                                                       {Kind::added, "etag: \"b2\""}}))
      << "the capture's line first, in red";
}

TEST(CaptureCompare, BodyEdgeCases) {
  struct Case {
    const char* why;
    std::string captured;
    std::string composer;
    std::vector<std::pair<Kind, std::string>> lines;
  };
  const std::string binaryA("\xff\xfe\x00\x01", 4), binaryB("\xfe\xff\x01\x00", 4), binaryC("\xff\xfe\x00", 3);
  const std::vector<Case> cases = {
      {"JSON in another order and layout", R"({"b":[1,2],"a":"x"})", "{\n  \"a\": \"x\",\n  \"b\": [1, 2]\n}\n", {}},
      {"both empty", "", "", {}},
      {"binary of one length", binaryA, binaryB, {{Kind::same, "(binary, 4 bytes)"}}},
      {"binary of two lengths",
       binaryA,
       binaryC,
       {{Kind::removed, "(binary, 4 bytes)"}, {Kind::added, "(binary, 3 bytes)"}}},
      {"text with a final line feed",
       "one\ntwo\n",
       "one\nthree\n",
       {{Kind::same, "one"}, {Kind::removed, "two"}, {Kind::added, "three"}, {Kind::same, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto lines = CaptureCompare::lines(capture({}, c.captured), response({}, c.composer), Part::body);
    if (std::string_view(c.why).starts_with("JSON")) {
      ASSERT_FALSE(lines.empty());
      for (const LineDiff::Line& line : lines) EXPECT_EQ(line.kind, Kind::same) << line.text;
      EXPECT_NE(lines.back().text, "") << "a JSON body is written anew, without a last empty line";
    } else {
      EXPECT_EQ(shown(lines), c.lines);
    }
  }
}

TEST(CaptureCompare, ACaptureWithoutAResponseRecordGivesEveryComposerLineAsAdded) {
  InspectorSession open = capture({}, "");
  open.response.reset();
  open.phase = SessionPhase::open;
  open.timing.completed.reset();
  const auto lines = CaptureCompare::lines(open, response({{"a", "1"}, {"b", "2"}, {"c", "3"}}, "x"), Part::headers);
  ASSERT_EQ(lines.size(), 3u);
  for (const LineDiff::Line& line : lines) EXPECT_EQ(line.kind, Kind::added);
  EXPECT_EQ(CaptureCompare::emptyNote(open, Part::body), std::nullopt);
}

TEST(CaptureCompare, TheNoteShowsOnlyForABodyWithASizeButNoBytesUnderBody) {
  InspectorSession notLoaded = capture({}, "");
  notLoaded.response->body.size = 512;
  EXPECT_EQ(
      CaptureCompare::emptyNote(notLoaded, Part::body),
      std::optional<std::string>("The captured body was not loaded. Open the session in the Requests tab first."));
  EXPECT_EQ(CaptureCompare::emptyNote(notLoaded, Part::headers), std::nullopt);
  EXPECT_TRUE(CaptureCompare::lines(notLoaded, response({}, ""), Part::body).empty());
  const auto green = CaptureCompare::lines(notLoaded, response({}, "a\nb"), Part::body);
  EXPECT_EQ(shown(green), (std::vector<std::pair<Kind, std::string>>{{Kind::added, "a"}, {Kind::added, "b"}}));
  EXPECT_EQ(CaptureCompare::emptyNote(capture({}, "loaded"), Part::body), std::nullopt);
  EXPECT_EQ(CaptureCompare::emptyNote(capture({}, ""), Part::body), std::nullopt) << "an empty body is no fault";
}

TEST(CaptureCompare, TheSummaryColumns) {
  struct Case {
    const char* why;
    std::function<void(InspectorSession&)> shape;
    CaptureCompare::Column column;
  };
  const std::vector<Case> cases = {
      {"complete", [](InspectorSession&) {}, {"Captured #42", "200 OK", "250 ms  2.0 KB"}},
      {"open, no response",
       [](InspectorSession& s) {
         s.response.reset();
         s.timing.completed.reset();
         s.phase = SessionPhase::open;
       },
       {"Captured #42", "...", "open  2.0 KB"}},
      {"connecting",
       [](InspectorSession& s) {
         s.response.reset();
         s.timing.completed.reset();
         s.phase = SessionPhase::connecting;
       },
       {"Captured #42", "...", "open  2.0 KB"}},
      {"failed",
       [](InspectorSession& s) {
         s.response.reset();
         s.timing.completed.reset();
         s.phase = SessionPhase::failed;
       },
       {"Captured #42", "failed", "failed  2.0 KB"}},
      {"complete without a time",
       [](InspectorSession& s) { s.timing.completed.reset(); },
       {"Captured #42", "200 OK", "  2.0 KB"}},
  };
  for (const Case& c : cases) {
    InspectorSession s = capture({}, "");
    c.shape(s);
    const CaptureCompare::Column got = CaptureCompare::captured(s);
    EXPECT_EQ(got, c.column) << c.why << ": " << got.title << " | " << got.status << " | " << got.figures;
  }
  EXPECT_EQ(CaptureCompare::composer(response({}, std::string(1536, 'x'))),
            (CaptureCompare::Column{"Composer", "200 OK", "85 ms  1.5 KB"}));
}

TEST(CaptureCompare, ChangedMiddlesTooLargeToMatchListEveryCaptureLineBeforeEveryComposerLine) {
  std::string old, updated;
  for (int i = 0; i < 2001; ++i) old += "old " + std::to_string(i) + "\n";
  for (int i = 0; i < 2000; ++i) updated += "new " + std::to_string(i) + "\n";
  old += "end";
  updated += "end";
  const auto lines = CaptureCompare::lines(capture({}, old), response({}, updated), Part::body);
  ASSERT_EQ(lines.size(), 4002u);
  for (std::size_t i = 0; i < 2001; ++i) ASSERT_EQ(lines[i].kind, Kind::removed) << i;
  for (std::size_t i = 2001; i < 4001; ++i) ASSERT_EQ(lines[i].kind, Kind::added) << i;
  EXPECT_EQ(lines.back(), (LineDiff::Line{Kind::same, "end"}));
}

TEST(DiffLinesModel, RowsCarryTheirSignToneAndAnEmptyTextAsOneSpace) {
  DiffLinesModel model;
  model.setLines({{Kind::same, ""}, {Kind::added, "b"}, {Kind::removed, "c"}});
  ASSERT_EQ(model.rowCount(), 3);
  const auto at = [&](int row, DiffLinesModel::Role role) { return model.data(model.index(row), role); };
  EXPECT_EQ(at(0, DiffLinesModel::TextRole).toString(), " ");
  EXPECT_EQ(at(0, DiffLinesModel::SignRole).toString(), " ");
  EXPECT_FALSE(at(0, DiffLinesModel::MarkedRole).toBool());
  EXPECT_EQ(at(0, DiffLinesModel::ToneRole).toInt(), static_cast<int>(Tone::Secondary));
  EXPECT_EQ(at(1, DiffLinesModel::SignRole).toString(), "+");
  EXPECT_EQ(at(1, DiffLinesModel::ToneRole).toInt(), static_cast<int>(Tone::Success));
  EXPECT_EQ(at(1, DiffLinesModel::KindRole).toInt(), DiffLinesModel::Added);
  EXPECT_EQ(at(2, DiffLinesModel::SignRole).toString(), "-");
  EXPECT_EQ(at(2, DiffLinesModel::ToneRole).toInt(), static_cast<int>(Tone::Red));
  EXPECT_TRUE(at(2, DiffLinesModel::MarkedRole).toBool());
  EXPECT_EQ(at(2, DiffLinesModel::TextRole).toString(), "c");
}

struct CaptureCompareSheetTest : ::testing::Test, testing::SheetParts {};

TEST_F(CaptureCompareSheetTest, BeforeASendItWaitsAndStartsOnHeadersEachTimeItIsMade) {
  ASSERT_TRUE(store.openCapture(capture({{"ETag", "1"}}, "{}")));
  CaptureCompareSheetModel model(&store);
  EXPECT_FALSE(model.ready());
  EXPECT_EQ(model.waitingText(), "Send the request first.");
  EXPECT_EQ(model.lines()->count(), 0);
  EXPECT_FALSE(model.showsBothEmpty()) << "only the waiting text shows";
  EXPECT_EQ(model.part(), Part::headers);
  EXPECT_EQ(model.title(), "Compare with capture");
  EXPECT_EQ(model.width(), 980);
  EXPECT_EQ(model.height(), 640);
  model.selectPart(1);
  EXPECT_EQ(model.part(), Part::body);
  model.selectPart(7);
  EXPECT_EQ(model.part(), Part::body);
  EXPECT_EQ(CaptureCompareSheetModel(&store).part(), Part::headers);
}

}  // namespace
}  // namespace corvane
