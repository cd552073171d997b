#include <gtest/gtest.h>

#include "corvane/app/inspector/composer/EventStreamParser.hpp"

namespace corvane {
namespace {

struct Expected {
  std::optional<std::string> event;
  std::string data;
  std::optional<std::string> eventID;
};

struct Case {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<Expected> events;
};

// Every event the chunks give, fed one after another, then the end of the stream.
std::vector<StreamEvent> parseAll(const std::vector<std::string>& chunks) {
  EventStreamParser parser;
  std::vector<StreamEvent> out;
  for (const std::string& chunk : chunks) {
    for (StreamEvent& e : parser.feed(chunk, Date{1})) out.push_back(std::move(e));
  }
  for (StreamEvent& e : parser.finish(Date{2})) out.push_back(std::move(e));
  return out;
}

TEST(EventStreamParser, ReadsTheStreamAsTheTableSays) {
  const Case cases[] = {
      {"two data lines join with a line feed", {"data: a\ndata: b\n\n"}, {{std::nullopt, "a\nb", std::nullopt}}},
      {"a name holds for its event only",
       {"event: ping\ndata: 1\n\ndata: 2\n\n"},
       {{"ping", "1", std::nullopt}, {std::nullopt, "2", std::nullopt}}},
      {"the last id stays for later events",
       {"id: 7\ndata: 1\n\ndata: 2\n\n"},
       {{std::nullopt, "1", "7"}, {std::nullopt, "2", "7"}}},
      {"an empty id is present", {"id\ndata: x\n\n"}, {{std::nullopt, "x", ""}}},
      {"no space after the colon keeps the value", {"data:x\n\n"}, {{std::nullopt, "x", std::nullopt}}},
      {"two spaces keep one", {"data:  x\n\n"}, {{std::nullopt, " x", std::nullopt}}},
      {"data alone is an empty event", {"data\n\n"}, {{std::nullopt, "", std::nullopt}}},
      {"an empty line without data gives nothing", {"\n\nevent: lone\n\n"}, {}},
      {"comments and retry give nothing", {": hello\nretry: 10\n\n"}, {}},
      {"field names are case-sensitive", {"Data: x\n\n"}, {}},
      {"CR LF ends lines", {"data: a\r\ndata: b\r\n\r\n"}, {{std::nullopt, "a\nb", std::nullopt}}},
      {"a lone CR ends a line", {"data: a\rdata: b\r\r"}, {{std::nullopt, "a\nb", std::nullopt}}},
      {"a CR LF cut between chunks is one terminator",
       {"data: a\r", "\ndata: b\r", "\n\r", "\n"},
       {{std::nullopt, "a\nb", std::nullopt}}},
      {"a last data line without a break still counts",
       {"data: 1\n\ndata: tail"},
       {{std::nullopt, "1", std::nullopt}, {std::nullopt, "tail", std::nullopt}}},
      {"a last event ended by two carriage returns",
       {"data: a\n", "data: z\r\r"},
       {{std::nullopt, "a\nz", std::nullopt}}},
      {"a line cut anywhere reads whole", {"da", "ta: he", "llo\n", "\n"}, {{std::nullopt, "hello", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StreamEvent> events = parseAll(c.chunks);
    ASSERT_EQ(events.size(), c.events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].event, c.events[i].event);
      EXPECT_EQ(events[i].data, c.events[i].data);
      EXPECT_EQ(events[i].eventID, c.events[i].eventID);
    }
  }
}

TEST(EventStreamParser, GivesEachEventItsOwnIdentityAndTheTimeOfItsLastLine) {
  EventStreamParser parser;
  const auto first = parser.feed("data: a\n\ndata: b\n\n", Date{5});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].id, first[1].id);
  EXPECT_EQ(first[0].received, Date{5});
  EXPECT_TRUE(parser.feed("data: c\n", Date{6}).empty());
  const auto last = parser.feed("\n", Date{7});
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].received, Date{7});
  EXPECT_TRUE(parser.finish(Date{8}).empty());
}

}  // namespace
}  // namespace corvane
