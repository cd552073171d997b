#include <gtest/gtest.h>

#include "corvane/app/rules/RuleDraft.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1'800'000'000);

Rule signedRule() {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::signedBy("com.example.Mail", "TEAM123456");
  rule.action = Verdict::deny;
  rule.createdAt = now - 100;
  return rule;
}

RuleDraft validDraft() {
  RuleDraft draft = RuleDraft::from(signedRule(), now);
  draft.hostKind = RuleDraft::HostKind::exact;
  draft.hostValue = "mail.example.com";
  return draft;
}

TEST(RuleDraftTest, OpensAnyRuleWithProposalsForWhatItLacks) {
  Rule rule = signedRule();
  RuleDraft draft = RuleDraft::from(rule, now);
  EXPECT_EQ(draft.appKind, RuleDraft::AppKind::signedBy);
  EXPECT_EQ(draft.signingIdentifier, "com.example.Mail");
  EXPECT_EQ(draft.teamIdentifier, "TEAM123456");
  EXPECT_FALSE(draft.portEnabled);
  EXPECT_EQ(draft.port, 443);
  EXPECT_FALSE(draft.expires);
  EXPECT_EQ(draft.expiresAt, now + 3600);
  EXPECT_EQ(draft.hostKind, RuleDraft::HostKind::any);

  rule.host = HostMatcher::cidr("10.0.0.0", 8);
  draft = RuleDraft::from(rule, now);
  EXPECT_EQ(draft.hostKind, RuleDraft::HostKind::cidr);
  EXPECT_EQ(draft.hostValue, "10.0.0.0/8");
  ASSERT_TRUE(draft.rule(now));
  EXPECT_EQ(draft.rule(now)->host, rule.host);
  EXPECT_EQ(*draft.rule(now), rule) << "an unchanged valid rule saves as it was";

  rule.host = HostMatcher::suffix("example.org");
  EXPECT_EQ(RuleDraft::from(rule, now).hostValue, "example.org");
}

struct HostCase {
  RuleDraft::HostKind kind;
  std::string text;
  std::optional<HostMatcher> saved;    // when valid
  std::optional<std::string> message;  // when not
};

TEST(RuleDraftTest, HostTextsAreCheckedAndNormalisedByKind) {
  const std::vector<HostCase> cases = {
      {RuleDraft::HostKind::suffix, " *.Mail.Example.COM ", HostMatcher::suffix("mail.example.com"), {}},
      {RuleDraft::HostKind::exact, "Mail.Example.com", HostMatcher::exact("mail.example.com"), {}},
      {RuleDraft::HostKind::exact, "*.example.com", HostMatcher::exact("*.example.com"), {}},
      {RuleDraft::HostKind::address, "::ffff:10.1.2.3", HostMatcher::address("10.1.2.3"), {}},
      // A name rule never matches an address or a network: the draft says which choice does.
      {RuleDraft::HostKind::exact, "10.1.2.3", {}, "\"10.1.2.3\" is an address: choose IP to match it."},
      {RuleDraft::HostKind::exact, " fd00::1 ", {}, "\"fd00::1\" is an address: choose IP to match it."},
      {RuleDraft::HostKind::exact, "10.0.0.0/8", {}, "\"10.0.0.0/8\" is a network: choose Range to match it."},
      {RuleDraft::HostKind::suffix, "192.168.0.0/16", {}, "\"192.168.0.0/16\" is a network: choose Range to match it."},
      {RuleDraft::HostKind::exact, "10.1.2.3.example.com", HostMatcher::exact("10.1.2.3.example.com"), {}},
      {RuleDraft::HostKind::cidr, "10.0.0.0", {}, "Enter a network in CIDR notation, for example 192.168.0.0/16."},
      {RuleDraft::HostKind::exact, "mail example.com", {}, "Enter a hostname, for example api.example.com."},
      {RuleDraft::HostKind::exact, "   ", {}, "Enter a hostname, for example api.example.com."},
      {RuleDraft::HostKind::address, "10.1.2", {}, "Enter a valid IPv4 or IPv6 address."},
  };
  for (const HostCase& c : cases) {
    RuleDraft draft = validDraft();
    draft.hostKind = c.kind;
    draft.hostValue = c.text;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(draft.validationMessage(now), c.message);
    if (c.saved) {
      ASSERT_TRUE(draft.rule(now));
      EXPECT_EQ(draft.rule(now)->host, c.saved);
    } else {
      EXPECT_FALSE(draft.rule(now));
    }
  }
}

TEST(RuleDraftTest, SharedHostCheckSpeaksForWhatThePlainChecksPass) {
  RuleDraft draft = validDraft();
  draft.hostKind = RuleDraft::HostKind::cidr;
  draft.hostValue = "10.0.0.0/40";
  const auto cidr = draft.validationMessage(now);
  ASSERT_TRUE(cidr);
  EXPECT_NE(cidr->find("10.0.0.0/40"), std::string::npos) << *cidr;

  draft.hostKind = RuleDraft::HostKind::exact;
  draft.hostValue = "mail\texample.com";
  const auto tabbed = draft.validationMessage(now);
  ASSERT_TRUE(tabbed);
  EXPECT_NE(*tabbed, "Enter a hostname, for example api.example.com.");
  EXPECT_EQ(tabbed, HostMatcher::validationMessage("mail\texample.com"));
}

TEST(RuleDraftTest, ChecksRunInOrderAndOnlyTheFirstSpeaks) {
  RuleDraft draft = validDraft();
  draft.signingIdentifier = "  ";
  draft.portEnabled = true;
  draft.port = 0;
  EXPECT_EQ(draft.validationMessage(now), "Enter a signing identifier, for example deb.firefox.firefox.");
  draft.signingIdentifier = "com.example.Mail";
  EXPECT_EQ(draft.validationMessage(now), "Port must be between 1 and 65535.");
  draft.port = 65535;
  EXPECT_EQ(draft.validationMessage(now), std::nullopt);
  draft.expires = true;
  draft.expiresAt = now;
  EXPECT_EQ(draft.validationMessage(now), "Expiry must be in the future.");
  EXPECT_FALSE(draft.rule(now));
  EXPECT_TRUE(draft.rule(now - 1)) << "a draft valid a moment ago";

  draft = validDraft();
  draft.appKind = RuleDraft::AppKind::path;
  draft.path = " /usr/bin/curl";
  EXPECT_EQ(draft.validationMessage(now), "Enter an absolute executable path.");
  draft.appKind = RuleDraft::AppKind::signedPrefix;
  draft.signingIdentifier = "";
  EXPECT_EQ(draft.validationMessage(now), "Enter a signing identifier prefix, for example deb.");
}

TEST(RuleDraftTest, TeamIsTrimmedAndBlankMeansNone) {
  RuleDraft draft = validDraft();
  draft.teamIdentifier = "   ";
  EXPECT_EQ(draft.rule(now)->app, AppMatcher::signedBy("com.example.Mail"));
  draft.teamIdentifier = " ABC ";
  EXPECT_EQ(draft.rule(now)->app, AppMatcher::signedBy("com.example.Mail", "ABC"));
}

TEST(RuleDraftTest, PreviewExplainsAnUnfinishedDraft) {
  RuleDraft draft = validDraft();
  draft.hostValue = "";
  draft.portEnabled = true;
  draft.port = 70000;
  ASSERT_TRUE(draft.validationMessage(now));
  const Rule preview = draft.previewRule(now);
  EXPECT_EQ(preview.app, AppMatcher::signedBy("com.example.Mail")) << "no team in the preview";
  EXPECT_FALSE(preview.host);
  EXPECT_FALSE(preview.port);
  EXPECT_EQ(preview.id, draft.id);

  draft.hostKind = RuleDraft::HostKind::exact;
  draft.hostValue = "10.1.2.3";
  draft.appKind = RuleDraft::AppKind::signedBy;
  draft.signingIdentifier = "";
  EXPECT_EQ(draft.previewRule(now).host, HostMatcher::address("10.1.2.3")) << "the preview follows the text";
  draft.hostKind = RuleDraft::HostKind::suffix;
  draft.hostValue = "example.com";
  EXPECT_EQ(draft.previewRule(now).host, HostMatcher::suffix("example.com"));
}

TEST(RuleDraftTest, PickerTitlesAndPlaceholders) {
  std::vector<std::string> titles;
  for (auto kind : allTransportChoices()) titles.emplace_back(pickerTitle(kind));
  EXPECT_EQ(titles, (std::vector<std::string>{"Any", "TCP", "UDP", "OTHER"}));
  EXPECT_EQ(rawValue(RuleDraft::AppKind::signedBy), "signed");
  EXPECT_EQ(hostValuePlaceholder(RuleDraft::HostKind::suffix), "example.com (subdomains only, not example.com itself)");
  EXPECT_EQ(hostValueLabel(RuleDraft::HostKind::cidr), "Network");
}

}  // namespace
}  // namespace corvane
