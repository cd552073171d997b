#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

TEST(Log, CapturingSinkKeepsEveryLineWithItsOrigin) {
  ScopedLogCapture capture;
  Logger watchdog("quillot.corvane.filter", "watchdog");
  watchdog.notice("Tick missed.");
  watchdog.error("Restarting.");
  Logger("quillot.corvane", "rules").debug("Loaded 3 rules.");

  const std::vector<LogLine> lines = capture.sink().lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::notice);
  EXPECT_EQ(lines[0].subsystem, "quillot.corvane.filter");
  EXPECT_EQ(lines[0].category, "watchdog");
  EXPECT_EQ(lines[0].message, "Tick missed.");
  EXPECT_EQ(lines[1].level, LogLevel::error);
  EXPECT_EQ(lines[2].category, "rules");
  EXPECT_TRUE(capture.sink().contains("Restart"));
  EXPECT_FALSE(capture.sink().contains("restart"));
  capture.sink().clear();
  EXPECT_TRUE(capture.sink().lines().empty());
}

TEST(Log, CapturesNestAndRestore) {
  ScopedLogCapture outer;
  Logger log("quillot.corvane", "test");
  {
    ScopedLogCapture inner;
    log.info("inner");
    EXPECT_TRUE(inner.sink().contains("inner"));
  }
  log.info("outer");
  EXPECT_FALSE(outer.sink().contains("inner"));
  EXPECT_TRUE(outer.sink().contains("outer"));
}

TEST(Log, LinesFromManyThreadsAreAllKept) {
  ScopedLogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      Logger log("quillot.corvane", "thread" + std::to_string(t));
      for (int i = 0; i < 250; ++i) log.info("line");
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(capture.sink().lines().size(), 2000u);
}

TEST(EscapedForLog, Table) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain text: a.com/path?q=1", "plain text: a.com/path?q=1"},
      {"", ""},
      {"tab\there\r\nnext", "tab\\x09here\\x0d\\x0anext"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x7f", "\\x7f"},
      {"back\\slash", "back\\\\slash"},
      // A terminal escape sequence cannot reach the terminal: its ESC is written visibly.
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      // Well-formed multibyte characters stay as they are.
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      // C1 controls (U+0080..U+009F), e.g. the single-character CSI U+009B.
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},
      {"\xc2\x80", "\\xc2\\x80"},
      {"\xc2\x85", "\\xc2\\x85"},
      // Line separators and bidirectional controls that reorder what a reader sees.
      {"a\xe2\x80\xa8"
       "b",
       "a\\xe2\\x80\\xa8b"},
      {"file\xe2\x80\xaegnp.exe", "file\\xe2\\x80\\xaegnp.exe"},
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},
      {"\xe2\x80\x94", "\xe2\x80\x94"},  // an em dash is kept
      // Invalid UTF-8: lone continuation bytes, truncated sequences, overlong forms, surrogates,
      // lead bytes that never start a sequence, and code points past U+10FFFF.
      {"\x80", "\\x80"},
      {"a\xc3", "a\\xc3"},
      {"\xe6\x97"
       "x",
       "\\xe6\\x97x"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xf5\x80\x80", "\\xf5\\x80\\x80"},
      {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      // A bad byte in the middle of a sequence does not swallow the character after it.
      {"\xe6\x97\xc3\xa9", "\\xe6\\x97\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedForLog(c.input), c.expected) << c.expected;
}

TEST(EscapedForLog, OutputNeverHoldsAControlByte) {
  // Every byte value, alone and after each lead byte, leaves no control byte in the output.
  for (int lead = 0; lead < 256; ++lead) {
    for (int next = 0; next < 256; ++next) {
      const std::string input{static_cast<char>(lead), static_cast<char>(next)};
      const std::string out = escapedForLog(input);
      for (unsigned char c : out) {
        ASSERT_FALSE(c < 0x20 || c == 0x7f) << lead << " " << next;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
