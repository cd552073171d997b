// The status card's face and sentence for every protection state.

#include <gtest/gtest.h>

#include "corvane/app/overview/ProtectionHero.hpp"

namespace corvane {
namespace {

using Case = ProtectionStatus::Case;

FlowEvent at(double seconds, Verdict verdict) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{seconds};
  event.verdict = verdict;
  return event;
}

std::string clock(Date date) { return "t" + std::to_string(static_cast<long long>(date.sinceReference)); }

TEST(HeroFace, EveryStateHasItsSymbolTitleTintAndControl) {
  struct Row {
    Case state;
    HeroFace face;
  };
  const std::vector<Row> rows = {
      {Case::notInstalled, {"shield.slash", "Off", Tone::Secondary, HeroControl::setUp}},
      {Case::needsApproval,
       {"shield.lefthalf.filled.badge.checkmark", "Needs approval", Tone::Amber, HeroControl::approve}},
      {Case::restartRequired, {"shield.lefthalf.filled", "Restart needed", Tone::Amber, HeroControl::setupGuide}},
      {Case::off, {"shield.slash", "Off", Tone::Secondary, HeroControl::protectionSwitch}},
      {Case::connecting, {"shield.lefthalf.filled", "Connecting", Tone::Secondary, HeroControl::protectionSwitch}},
      {Case::protected_, {"shield.lefthalf.filled", "Protected", Tone::Accent, HeroControl::protectionSwitch}},
      {Case::travel, {"airplane", "Travel Mode", Tone::Amber, HeroControl::protectionSwitch}},
      {Case::locked, {"lock.shield.fill", "Network Lock", Tone::Red, HeroControl::protectionSwitch}},
      {Case::problem, {"exclamationmark.shield.fill", "Problem", Tone::Red, HeroControl::tryAgain}},
  };
  for (const Row& row : rows) EXPECT_EQ(heroFace(row.state), row.face) << row.face.title;
}

TEST(HeroFace, EachControlShowsItsButtonsTheGuideBesideThoseThatNeedIt) {
  struct Case {
    HeroControl control;
    HeroButtons buttons;
  };
  // {setUp, approve, tryAgain, guide, protectionSwitch}
  const Case cases[] = {
      {HeroControl::setUp, {true, false, false, false, false}},
      {HeroControl::approve, {false, true, false, true, false}},
      {HeroControl::setupGuide, {false, false, false, true, false}},
      {HeroControl::protectionSwitch, {false, false, false, false, true}},
      {HeroControl::tryAgain, {false, false, true, true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(heroButtons(c.control), c.buttons) << static_cast<int>(c.control);
}

TEST(HeroFace, GroupsTheStatesIntoUnfinishedSetUpAndJudging) {
  for (Case state : {Case::problem, Case::notInstalled, Case::needsApproval, Case::restartRequired}) {
    EXPECT_TRUE(ProtectionStatus{state}.setUpUnfinished());
    EXPECT_FALSE(ProtectionStatus{state}.judgesTraffic());
  }
  for (Case state : {Case::protected_, Case::travel, Case::locked}) {
    EXPECT_FALSE(ProtectionStatus{state}.setUpUnfinished());
    EXPECT_TRUE(ProtectionStatus{state}.judgesTraffic());
  }
  for (Case state : {Case::off, Case::connecting}) {
    EXPECT_FALSE(ProtectionStatus{state}.setUpUnfinished());
    EXPECT_FALSE(ProtectionStatus{state}.judgesTraffic());
  }
}

TEST(HeroDetail, ProtectedCountsTheLogSinceItsOldestEventWithThePluralAlways) {
  const ProtectionStatus on{Case::protected_};
  EXPECT_EQ(protectionDetail(on, {}, clock), "Every outbound connection is checked against your rules.");
  const std::vector<FlowEvent> one = {at(500, Verdict::allow)};
  EXPECT_EQ(protectionDetail(on, one, clock), "1 connections checked since t500, 0 blocked.");
  // Newest first: the last event is the oldest one the log still holds.
  const std::vector<FlowEvent> three = {at(900, Verdict::deny), at(800, Verdict::ask), at(700, Verdict::deny)};
  EXPECT_EQ(protectionDetail(on, three, clock), "3 connections checked since t700, 2 blocked.");
}

TEST(HeroDetail, TravelCountsTheBlockedAndTheOtherStatesSayTheirWords) {
  EXPECT_EQ(protectionDetail({Case::travel}, {}, clock),
            "Only connections a rule allows go through. Corvane asks nothing. 0 blocked so far.");
  const std::vector<FlowEvent> events = {at(900, Verdict::deny), at(800, Verdict::allow)};
  EXPECT_EQ(protectionDetail({Case::travel}, events, clock),
            "Only connections a rule allows go through. Corvane asks nothing. 1 blocked so far.");
  EXPECT_EQ(protectionDetail({Case::problem, "The filter is not running."}, events, clock),
            "The filter is not running.");
  EXPECT_EQ(protectionDetail({Case::locked}, events, clock),
            "This computer is cut off from the network, as if unplugged. Every connection is blocked.");
  EXPECT_EQ(protectionDetail({Case::off}, events, clock), "Nothing is checked while protection is off.");
  // The fixed sentences never count the log.
  for (Case state : {Case::notInstalled, Case::needsApproval, Case::restartRequired, Case::connecting}) {
    EXPECT_EQ(protectionDetail({state}, events, clock), protectionDetail({state}, {}, clock));
    EXPECT_FALSE(protectionDetail({state}, {}, clock).empty());
  }
}

}  // namespace
}  // namespace corvane
