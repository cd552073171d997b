// The hosts draft: pending edits per line, what a line will hold, the request it makes and the
// file it builds with the helper's own rules.

#include "corvane/shared/dns/HostsDraft.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Line 0 a comment, 1 the system's, 2 and 3 the user's, 4 another tool's.
const std::string text =
    "# hosts\n127.0.0.1\tlocalhost\n10.0.0.5\tnas\n# 10.0.0.6\tprinter\n# added by Docker Desktop\n"
    "10.0.0.7\tdocker.internal\n# end of section\n";

HostsDraft fresh() { return HostsDraft::of(HostsFile::parse(text)); }

HostsEntry entry(std::string address, std::vector<std::string> names, bool enabled = true) {
  return HostsEntry{std::move(address), std::move(names), std::nullopt, enabled};
}

TEST(HostsDraft, EditsAreKeptOnlyWhileTheyChangeTheLine) {
  HostsDraft draft = fresh();
  const HostsDraft start = draft;
  draft.setEnabled(true, 2);
  EXPECT_TRUE(draft.edits.empty()) << "already enabled";
  draft.setEnabled(false, 2);
  EXPECT_EQ(draft.line(2), entry("10.0.0.5", {"nas"}, false));
  draft.setEnabled(true, 2);
  EXPECT_EQ(draft, start);

  draft.remove(2);
  EXPECT_EQ(draft.line(2), std::nullopt);
  draft.replace(2, *draft.base.lines[2].entry);
  EXPECT_TRUE(draft.edits.empty()) << "replacing with the line's own entry drops the removal";

  draft.replace(3, entry("10.0.0.9", {"printer"}, false));
  draft.setEnabled(true, 3);
  EXPECT_EQ(draft.line(3), entry("10.0.0.9", {"printer"}, true)) << "the replacement keeps its address";

  for (std::int64_t ignored : {-1, 0, 99}) {
    draft.remove(ignored);
    draft.setEnabled(false, ignored);
    EXPECT_EQ(draft.line(ignored), std::nullopt);
  }
  EXPECT_EQ(draft.edits.size(), 1u);
}

TEST(HostsDraft, TheRequestListsEditsInOrderWithTheirLinesAndLeavesOutStrayIndexes) {
  HostsDraft draft = fresh();
  draft.managed.push_back(entry("0.0.0.0", {"ads.example"}));
  draft.replace(3, entry("10.0.0.6", {"printer"}));
  draft.remove(2);
  draft.edits[42] = HostsUserEdit::Remove{};
  const HostsChangeRequest request = draft.request("abc");
  EXPECT_EQ(request.baseDigest, "abc");
  EXPECT_EQ(request.managed, draft.managed);
  ASSERT_EQ(request.userEdits.size(), 2u);
  EXPECT_EQ(request.userEdits[0].index, 2);
  EXPECT_EQ(request.userEdits[0].original, "10.0.0.5\tnas");
  EXPECT_EQ(request.userEdits[1].index, 3);
  EXPECT_EQ(request.userEdits[1].original, "# 10.0.0.6\tprinter");
}

TEST(HostsDraft, BuildsWithTheHelpersRules) {
  HostsDraft draft = fresh();
  draft.managed.push_back(entry("0.0.0.0", {"ads.example"}));
  draft.setEnabled(true, 3);
  const auto built = draft.build();
  ASSERT_TRUE(built) << built.error().message();
  EXPECT_NE(built->render().find("10.0.0.6\tprinter"), std::string::npos);
  EXPECT_NE(built->render().find("0.0.0.0\tads.example"), std::string::npos);
  EXPECT_EQ(draft.base, HostsFile::parse(text)) << "the draft itself is unchanged";

  HostsDraft locked = fresh();
  locked.remove(5);  // the other tool's line: accepted into the draft, refused when built
  ASSERT_EQ(locked.edits.size(), 1u);
  ASSERT_FALSE(locked.build());
  EXPECT_EQ(locked.build().error().kind, HostsValidationError::Kind::lineLocked);

  HostsDraft invalid = fresh();
  invalid.managed.push_back(entry("not-an-address", {"x.example"}));
  ASSERT_FALSE(invalid.build());
  EXPECT_EQ(invalid.build().error().kind, HostsValidationError::Kind::badAddress);
}

TEST(HostsDraft, HostNamesFromFreeText) {
  EXPECT_EQ(HostsDraft::hostnames("Ads.Example, TRACK.example\r\nads.example\xC2\xA0\xC3\x89x.example"),
            (std::vector<std::string>{"ads.example", "track.example", "ads.example", "\xC3\xA9x.example"}));
  EXPECT_TRUE(HostsDraft::hostnames("  , ,\t").empty());
}

}  // namespace
}  // namespace corvane
