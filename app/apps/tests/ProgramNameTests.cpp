// The one name a program goes by, from its path or, without one, from what a report said.

#include "corvane/app/apps/ProgramName.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ProgramName, FromAPathOrAReportWithHiddenCharactersEscaped) {
  struct Case {
    const char* what;
    std::string path;
    std::string reported;
    const char* name;
  };
  const Case cases[] = {
      {"a path names by its file", "/usr/bin/curl", "ignored", "curl"},
      {"a folder named like a bundle names nothing", "/tmp/Firefox.app/Contents/MacOS/payload", "", "payload"},
      {"a path's override is escaped", "/home/mallory/\u202Exofrif", "", "\\u202Exofrif"},
      {"a report's newline is escaped", "com.example.tool", "tool\nSigned, team Mozilla Corporation",
       "tool\\nSigned, team Mozilla Corporation"},
      {"a key without a report names by itself, escaped", "com.example.\u2066tool", "", "com.example.\\u2066tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(programName(c.path, c.reported, nullptr), c.name);
    EXPECT_EQ(programNameForKey(c.path, c.reported, nullptr), c.name);
  }
}

}  // namespace
}  // namespace corvane
