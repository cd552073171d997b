#include <gtest/gtest.h>

#include <string>

#include "corvane/shared/hosts/HostsRecords.hpp"

namespace corvane {
namespace {

using K = HostsValidationError::Kind;

HostsEntry entry(std::string address, std::vector<std::string> names, std::optional<std::string> comment = {}) {
  return HostsEntry{std::move(address), std::move(names), std::move(comment), true};
}

TEST(HostsValidatorTest, Addresses) {
  for (const char* good : {"192.0.2.1", "::1", "::ffff:192.0.2.1", "fe80::1%en0", "fe80::1%eth0"}) {
    EXPECT_TRUE(HostsValidator::isValidAddress(good)) << good;
  }
  for (const std::string& bad :
       {std::string("192.0.2"), std::string("fe80::1%"), std::string("fe80::1%en-0"), std::string("192.0.2.1%en0"),
        std::string("192.0.2.1\t"), std::string(65, '1'), std::string(""), std::string("example.com")}) {
    EXPECT_FALSE(HostsValidator::isValidAddress(bad)) << bad;
  }
}

struct EntryCase {
  const char* name;
  HostsEntry entry;
  std::optional<HostsValidationError> error;
};

class HostsEntryCheckTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(HostsEntryCheckTest, FirstBrokenRule) {
  EXPECT_EQ(HostsValidator::validate(GetParam().entry), GetParam().error);
}

std::vector<std::string> names(std::size_t count) { return std::vector<std::string>(count, "a"); }

INSTANTIATE_TEST_SUITE_P(
    Cases, HostsEntryCheckTest,
    ::testing::Values(
        EntryCase{"Valid", entry("127.0.0.1", {"a", "Alpha-1", std::string(63, 'x')}), std::nullopt},
        EntryCase{"BadAddressBeforeNoNames", entry("1.2.3", {}), HostsValidationError{K::badAddress, "1.2.3"}},
        EntryCase{"NoNames", entry("::1", {}), HostsValidationError{K::noHostnames}},
        EntryCase{"ThirtyTwoNames", entry("::1", names(32)), std::nullopt},
        EntryCase{"ThirtyThreeNames", entry("::1", names(33)), HostsValidationError{K::tooManyHostnames}},
        EntryCase{"LongLabel", entry("::1", {std::string(64, 'x')}),
                  HostsValidationError{K::badHostname, std::string(64, 'x')}},
        EntryCase{"LongName", entry("::1", {std::string(127, 'x') + "." + std::string(126, 'y')}),
                  HostsValidationError{K::badHostname, std::string(127, 'x') + "." + std::string(126, 'y')}},
        EntryCase{"LeadingDash", entry("::1", {"-a"}), HostsValidationError{K::badHostname, "-a"}},
        EntryCase{"TrailingDash", entry("::1", {"a-"}), HostsValidationError{K::badHostname, "a-"}},
        EntryCase{"DoubleDot", entry("::1", {"a..b"}), HostsValidationError{K::badHostname, "a..b"}},
        EntryCase{"TrailingDot", entry("::1", {"a."}), HostsValidationError{K::badHostname, "a."}},
        EntryCase{"Underscore", entry("::1", {"a_b"}), HostsValidationError{K::badHostname, "a_b"}},
        EntryCase{"NonAscii", entry("::1", {"caf\xc3\xa9"}), HostsValidationError{K::badHostname, "caf\xc3\xa9"}},
        EntryCase{"Comment200", entry("::1", {"a"}, std::string(200, 'c')), std::nullopt},
        EntryCase{"Comment201", entry("::1", {"a"}, std::string(201, 'c')), HostsValidationError{K::badComment}},
        EntryCase{"CommentWithTab", entry("::1", {"a"}, "one\ttwo"), HostsValidationError{K::badComment}},
        EntryCase{"CommentWithLineSeparator", entry("::1", {"a"}, "one\xe2\x80\xa8two"),
                  HostsValidationError{K::badComment}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostsValidationErrorTest, MessagesNumberLinesFromOne) {
  EXPECT_EQ((HostsValidationError{K::lineLocked, {}, 0}).message(),
            "Line 1 belongs to the system or another tool and is read only.");
  EXPECT_EQ((HostsValidationError{K::lineChanged, {}, -1}).message(),
            "Line 0 changed since it was read. Reload and try again.");
  EXPECT_EQ((HostsValidationError{K::badAddress, "x"}).message(), "\"x\" is not an IPv4 or IPv6 address.");
  EXPECT_EQ((HostsValidationError{K::tooManyEntries}).message(), "The Corvane block can hold at most 5000 entries.");
  EXPECT_EQ((HostsValidationError{K::duplicateEdit, {}, INT64_MAX}).message(),
            "Line 9223372036854775808 was edited twice in one request.");
}

TEST(HostsRecordsJsonTest, EditActionsHaveExactlyOneCaseKey) {
  const HostsUserEdit remove =
      json::fromText<HostsUserEdit>(R"({"index":2,"original":"x","action":{"remove":{},"other":1}})").value();
  EXPECT_EQ(remove.action, HostsUserEdit::Action{HostsUserEdit::Remove{}});
  for (const char* bad : {R"({"index":2,"original":"x","action":{"remove":{},"setEnabled":{"_0":true}}})",
                          R"({"index":2,"original":"x","action":{}})"}) {
    auto read = json::fromText<HostsUserEdit>(bad);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "Invalid number of keys found, expected one.");
  }
  EXPECT_FALSE(json::fromText<HostsUserEdit>(R"({"index":2,"original":"x","action":{"replace":{}}})").has_value());
  const HostsChangeRequest request{"ab",
                                   {entry("::1", {"a"})},
                                   {{0, "l", HostsUserEdit::SetEnabled{false}},
                                    {1, "m", HostsUserEdit::Replace{entry("10.0.0.1", {"b"}, "c")}},
                                    {2, "n", HostsUserEdit::Remove{}}}};
  EXPECT_EQ(json::fromText<HostsChangeRequest>(json::toText(request).value()).value(), request);
  EXPECT_EQ(json::toText(entry("::1", {"a"})).value(), R"({"address":"::1","enabled":true,"hostnames":["a"]})");
}

TEST(HostsBackupInfoTest, NamesCarryTheirTimeToTheMillisecond) {
  const Date when = Date::fromUnix(1766923200.123);
  const std::string name = HostsBackupInfo::backupName(when);
  EXPECT_EQ(name, "hosts-20251228-120000-123.bak");
  ASSERT_TRUE(HostsBackupInfo::dateFromBackupName(name).has_value());
  EXPECT_NEAR(HostsBackupInfo::dateFromBackupName(name)->unixTime(), 1766923200.123, 0.0005);
  // The right form with the dashes elsewhere has no date.
  EXPECT_TRUE(HostsBackupInfo::isBackupName("hosts-2025-12-28-1200-000.bak"));
  EXPECT_FALSE(HostsBackupInfo::dateFromBackupName("hosts-2025-12-28-1200-000.bak").has_value());
  EXPECT_FALSE(HostsBackupInfo::dateFromBackupName("hosts-20250230-120000-000.bak").has_value());
  for (const char* bad :
       {"HOSTS-20251228-120000-123.bak", "hosts-20251228-120000-1234.bak", "hosts-20251228-120000-123.BAK"}) {
    EXPECT_FALSE(HostsBackupInfo::isBackupName(bad)) << bad;
  }
}

TEST(HostsBackupInfoTest, PruningGivesTheOldestBeyondKeepAndNothingElse) {
  std::vector<std::string> names{"hosts", "notes.txt"};
  for (int i = 12; i >= 1; --i) names.push_back(HostsBackupInfo::backupName(Date::fromUnix(1766923200.0 + i)));
  const std::vector<std::string> pruned = HostsBackupInfo::namesToPrune(names, 10);
  EXPECT_EQ(pruned, (std::vector<std::string>{HostsBackupInfo::backupName(Date::fromUnix(1766923201.0)),
                                              HostsBackupInfo::backupName(Date::fromUnix(1766923202.0))}));
  names.resize(12);
  EXPECT_TRUE(HostsBackupInfo::namesToPrune(names, 10).empty());
}

}  // namespace
}  // namespace corvane
