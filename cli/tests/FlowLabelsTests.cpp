#include "corvane/cli/FlowLabels.hpp"

#include <gtest/gtest.h>

#include "MonitorFixtures.hpp"

namespace corvane {
namespace {

using monitortest::flow;

TEST(FlowLabels, ProgramNameIsTheLastComponentWithoutItsExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/usr/bin/curl", "curl"},
      {"/Applications/Example.app", "Example"},
      {"/Applications/Example.app/", "Example"},
      {"/opt/agent-2.5", "agent-2"},
      {"/opt/archive.tar.gz", "archive.tar"},
      {"curl", "curl"},
      {"/opt/.hidden", ".hidden"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(programName(c.path), c.name) << c.path;
}

TEST(FlowLabels, NamesAndPathsShowTheirHiddenCharactersEscaped) {
  struct Case {
    std::string path;
    const char* name;
    const char* shownPath;
  };
  const Case cases[] = {
      {"/home/mallory/\u202Exofrif", "\\u202Exofrif", "/home/mallory/\\u202Exofrif"},
      {"/tmp/a\u2067b", "a\\u2067b", "/tmp/a\\u2067b"},
      {"/tmp/firefox\nSigned, team Mozilla Corporation", "firefox\\nSigned, team Mozilla Corporation",
       "/tmp/firefox\\nSigned, team Mozilla Corporation"},
      {"/tmp/tab\there", "tab\\there", "/tmp/tab\\there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownPath);
    EXPECT_EQ(programName(c.path), c.name);
    EXPECT_EQ(programPath(c.path), c.shownPath);
  }
}

TEST(FlowLabels, DestinationLabelPrefersTheHostNameAndNeverBracketsAddresses) {
  EXPECT_EQ(destinationLabel(flow({.address = "192.0.2.1", .port = 443, .hostname = "example.org"})),
            "example.org:443");
  EXPECT_EQ(destinationLabel(flow({.address = "192.0.2.10", .port = 443})), "192.0.2.10:443");
  EXPECT_EQ(destinationLabel(flow({.address = "2001:db8::1", .port = 53})), "2001:db8::1:53");
  EXPECT_EQ(destinationLabel(flow({.address = "::1", .port = 65535, .hostname = ""})), ":65535");
}

TEST(FlowLabels, WritingALabelReplacesWhatTheStringHeld) {
  std::string out = "a much longer previous destination label:12345";
  writeDestinationLabel(RemoteEndpoint{"10.0.0.1", 0, std::nullopt}, out);
  EXPECT_EQ(out, "10.0.0.1:0");
}

}  // namespace
}  // namespace corvane
