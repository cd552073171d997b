#include <gtest/gtest.h>

#include <string>

#include "corvane/shared/hosts/HostsFile.hpp"

namespace corvane {
namespace {

using K = HostsValidationError::Kind;

const HostsEntry blocked{"0.0.0.0", {"ads.example"}, std::nullopt, true};

struct RoundCase {
  const char* name;
  std::string text;
  std::string renderedEmpty;    // with no managed entries
  std::string renderedManaged;  // with `blocked` managed
};

class HostsFileRoundTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(HostsFileRoundTest, RendersBack) {
  const HostsFile file = HostsFile::parse(GetParam().text);
  EXPECT_EQ(file.applying({}, {}).value().render(), GetParam().renderedEmpty);
  EXPECT_EQ(file.applying({blocked}, {}).value().render(), GetParam().renderedManaged);
}

const std::string block =
    "# >>> Corvane managed block, edit in Corvane\n0.0.0.0\tads.example\n# <<< Corvane managed block";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostsFileRoundTest,
    ::testing::Values(
        RoundCase{"Empty", "", "", block + "\n"}, RoundCase{"OneLineFeed", "\n", "\n", "\n" + block + "\n"},
        RoundCase{"NoFinalLineFeed", "127.0.0.1 localhost", "127.0.0.1 localhost", "127.0.0.1 localhost\n" + block},
        RoundCase{"CarriageReturns", "a\r\nb\r\n", "a\nb\n", "a\nb\n\n" + block},
        RoundCase{"BlockReplacedInPlace", "one\n  # >>> Corvane old\n1.1.1.1 old\n# junk\n\t# <<< Corvane\ntwo\n",
                  "one\ntwo\n", "one\n" + block + "\ntwo\n"},
        RoundCase{"LoneEndMarkerIsAnOrdinaryLine", "# <<< Corvane\nx\n", "# <<< Corvane\nx\n",
                  "# <<< Corvane\nx\n" + block + "\n"},
        RoundCase{"MarkerInOtherCaseIsNotOne", "# >>> corvane\n# <<< corvane\n", "# >>> corvane\n# <<< corvane\n",
                  "# >>> corvane\n# <<< corvane\n" + block + "\n"},
        RoundCase{"SecondBlockIsOrdinaryLines",
                  "# >>> Corvane\n# <<< Corvane\n# >>> Corvane\n9.9.9.9 z\n# <<< Corvane\n",
                  "# >>> Corvane\n9.9.9.9 z\n# <<< Corvane\n", block + "\n# >>> Corvane\n9.9.9.9 z\n# <<< Corvane\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostsFileTest, OriginsOfSystemLinesSectionsAndTheRest) {
  const HostsFile file = HostsFile::parse(
      "# comment\n127.0.0.1\tlocalhost\n# ::1 localhost\n127.0.0.1 localhost extra\n127.0.0.1 LOCALHOST\n"
      "# Added By Some Tool\n10.0.0.1 tool\n# End Of Section\n10.0.0.2 mine\n");
  ASSERT_EQ(file.lines.size(), 9u);
  EXPECT_EQ(file.lines[0].origin, HostsFile::Origin{HostsFile::User{}});
  EXPECT_FALSE(file.lines[0].entry);
  EXPECT_EQ(file.lines[1].origin, HostsFile::Origin{HostsFile::System{}});
  EXPECT_EQ(file.lines[2].origin, HostsFile::Origin{HostsFile::System{}});
  EXPECT_FALSE(file.lines[2].entry->enabled);
  EXPECT_EQ(file.lines[3].origin, HostsFile::Origin{HostsFile::User{}});
  EXPECT_EQ(file.lines[4].origin, HostsFile::Origin{HostsFile::User{}});
  for (int i : {5, 6, 7}) EXPECT_EQ(file.lines[i].origin, HostsFile::Origin{HostsFile::OtherTool{"Some Tool"}}) << i;
  EXPECT_EQ(file.lines[8].origin, HostsFile::Origin{HostsFile::User{}});
}

TEST(HostsFileTest, LineReading) {
  EXPECT_EQ(HostsEntry::fromLine("##\t10.0.0.1   a  b # note "), (HostsEntry{"10.0.0.1", {"a", "b"}, "note", false}));
  EXPECT_EQ(HostsEntry::fromLine("# This is a comment"), std::nullopt);
  EXPECT_EQ(HostsEntry::fromLine("10.0.0.1"), std::nullopt);
  EXPECT_EQ(HostsEntry::fromLine("10.0.0.1 a # one\ttwo"), std::nullopt);
  EXPECT_EQ((HostsEntry{"127.0.0.1", {"alpha", "beta"}, "test", false}).lineText(), "# 127.0.0.1\talpha beta  # test");
}

class HostsFileEditTest : public ::testing::Test {
 protected:
  // Lines: 0 comment, 1 system, 2 user entry, 3 user entry, [block], 4 user entry, 5 tool header.
  const HostsFile file = HostsFile::parse(
      "# hosts\n127.0.0.1 localhost\n10.0.0.1 one\n10.0.0.2  two  # second\n# >>> Corvane\n0.0.0.0 x\n# <<< Corvane\n"
      "10.0.0.3 three\n# added by tool\n");
  HostsUserEdit edit(std::int64_t index, HostsUserEdit::Action action) const {
    const std::string original =
        index >= 0 && static_cast<std::size_t>(index) < file.lines.size() ? file.lines[index].raw : "";
    return {index, original, std::move(action)};
  }
};

TEST_F(HostsFileEditTest, EditsRewriteTheirLinesAndRemovalsKeepTheBlockInPlace) {
  ASSERT_EQ(file.blockIndex, 4u);
  auto applied =
      file.applying({blocked}, {edit(3, HostsUserEdit::SetEnabled{true}), edit(2, HostsUserEdit::Remove{}),
                                edit(4, HostsUserEdit::Replace{HostsEntry{"10.0.0.9", {"nine"}, {}, false}})});
  ASSERT_TRUE(applied.has_value()) << applied.error().message();
  EXPECT_EQ(applied->blockIndex, 3u);
  EXPECT_EQ(applied->render(), "# hosts\n127.0.0.1 localhost\n10.0.0.2\ttwo  # second\n" + block +
                                   "\n# 10.0.0.9\tnine\n# added by tool\n");
  // The receiver is unchanged.
  EXPECT_EQ(file.lines.size(), 6u);
}

TEST_F(HostsFileEditTest, Refusals) {
  struct Case {
    std::vector<HostsUserEdit> edits;
    HostsValidationError error;
  };
  const HostsUserEdit::Action remove = HostsUserEdit::Remove{};
  HostsUserEdit stale = edit(2, remove);
  stale.original = "10.0.0.1 changed";
  for (const Case& c : std::vector<Case>{
           {{edit(2, remove), edit(2, remove)}, {K::duplicateEdit, {}, 2}},
           {{edit(6, remove)}, {K::lineChanged, {}, 6}},
           {{edit(-1, remove)}, {K::lineChanged, {}, -1}},
           {{stale}, {K::lineChanged, {}, 2}},
           {{edit(1, remove)}, {K::lineLocked, {}, 1}},
           {{edit(5, remove)}, {K::lineLocked, {}, 5}},
           {{edit(0, remove)}, {K::notAnEntry, {}, 0}},
           {{edit(2, HostsUserEdit::Replace{HostsEntry{"x", {"a"}}})}, {K::badAddress, "x"}},
       }) {
    auto applied = file.applying({}, c.edits);
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(), c.error) << c.error.message();
  }
  EXPECT_TRUE(file.applying(std::vector<HostsEntry>(5000, blocked), {}).has_value());
  EXPECT_EQ(file.applying(std::vector<HostsEntry>(5001, blocked), {}).error(), HostsValidationError{K::tooManyEntries});
}

}  // namespace
}  // namespace corvane
