// Every text the application shows is written for this desktop: none names another system's
// machine, file manager, settings, keys or places. The texts are gathered from the tables and
// the functions that write them, over every case they have.

#include <gtest/gtest.h>

#include <QString>
#include <QVariantMap>
#include <string>
#include <utility>
#include <vector>

#include "DesktopWords.hpp"
#include "corvane/app/blocklists/BlocklistsTexts.hpp"
#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/app/inspector/data/InspectorTexts.hpp"
#include "corvane/app/inspector/requests/RequestsViewTexts.hpp"
#include "corvane/app/inspector/rules/InspectorPauseTexts.hpp"
#include "corvane/app/inspector/streams/StreamsTexts.hpp"
#include "corvane/app/kit/LockBanners.hpp"
#include "corvane/app/kit/StatusTexts.hpp"
#include "corvane/app/modules/ModulesTexts.hpp"
#include "corvane/app/prompts/PromptViewTexts.hpp"
#include "corvane/app/rules/RestrictionControlModel.hpp"
#include "corvane/app/rules/RulesTexts.hpp"
#include "corvane/app/settings/SettingsTexts.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/CrashNotice.hpp"
#include "corvane/app/shell/ProtectionInputs.hpp"
#include "corvane/app/shell/ShellTexts.hpp"
#include "corvane/app/shell/Uninstaller.hpp"
#include "corvane/app/traffic/TrafficTexts.hpp"
#include "corvane/shared/inspector/InspectorRulePlan.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/ruletools/RulePreset.hpp"

namespace corvane {
namespace {

struct Text {
  std::string where;
  std::string text;
};

class Texts {
 public:
  void add(std::string where, std::string text) { all_.push_back({std::move(where), std::move(text)}); }
  void add(std::string where, const QString& text) { add(std::move(where), text.toStdString()); }
  void add(std::string where, const NoticeAlert& alert) {
    add(where + " title", alert.title);
    add(where + " message", alert.message);
    for (const std::string& button : alert.buttons) add(where + " button", button);
  }
  const std::vector<Text>& all() const { return all_; }

 private:
  std::vector<Text> all_;
};

Texts kitTexts() {
  Texts texts;
  // Codes beyond the ones with advice prove there is none, so the range is wide.
  for (int code = 0; code <= 32; ++code) {
    if (auto advice = unitErrorAdvice(code)) texts.add("extension advice " + std::to_string(code), *advice);
  }
  for (auto kind : {LockBannerKind::networkLock, LockBannerKind::travelMode, LockBannerKind::updating,
                    LockBannerKind::restartPending}) {
    texts.add("lock banner", lockBannerText(kind));
  }
  for (int step = 0; step <= 4; ++step) texts.add("set-up progress", setupProgressText(step));
  for (bool simple : {true, false}) {
    texts.add("re-ask", reaskSentence(simple, 300));
    for (const AppVerdictOption& option : appVerdictOptions(simple)) texts.add("verdict option", option.title);
  }
  return texts;
}

// The fixed texts the views take from their areas' tables.
Texts viewTables() {
  Texts texts;
  const std::pair<const char*, QVariantMap> tables[] = {
      {"blocklists", BlocklistsTexts::texts()}, {"inspector", InspectorTexts::texts()},
      {"pause", InspectorPauseTexts::texts()},  {"modules", ModulesTexts::texts()},
      {"requests", RequestsViewTexts::texts()}, {"settings", SettingsTexts::texts()},
      {"shell", ShellTexts::texts()},           {"streams", StreamsTexts::texts()},
      {"traffic", TrafficTexts::texts()},
  };
  for (const auto& [area, table] : tables) {
    EXPECT_FALSE(table.isEmpty()) << area;
    for (auto it = table.begin(); it != table.end(); ++it) {
      texts.add(std::string(area) + " " + it.key().toStdString(), it.value().toString());
    }
  }
  return texts;
}

Texts ruleTexts() {
  Texts texts;
  const QVariantMap table = RulesTexts::texts();
  for (auto it = table.begin(); it != table.end(); ++it) {
    texts.add("rules " + it.key().toStdString(), it.value().toString());
  }
  for (auto mode : {RestrictionMode::lock, RestrictionMode::travel}) {
    const RestrictionTexts restriction = restrictionTexts(mode);
    for (const std::string* text : {&restriction.name, &restriction.help, &restriction.message,
                                    &restriction.explanation, &restriction.dialogTitle, &restriction.confirmTitle}) {
      texts.add("restriction " + restriction.name, *text);
    }
  }
  for (const RulePreset& preset : RulePreset::all()) {
    texts.add("preset " + preset.id, preset.title);
    texts.add("preset " + preset.id, preset.askAgainTitle);
    texts.add("preset " + preset.id, preset.detail);
  }
  return texts;
}

Texts promptTexts() {
  Texts texts;
  texts.add("unsigned warning", std::string(prompt::unsignedWarning));
  const prompt::SignatureText unsignedProgram =
      prompt::signature(AppIdentity{std::nullopt, std::nullopt, "/tmp/x", {}});
  texts.add("unsigned signature", unsignedProgram.text);
  texts.add("unsigned signature", unsignedProgram.accessibility);
  for (unsigned port = 0; port <= 65535; ++port) {
    if (auto purpose = prompt::purposeText(static_cast<std::uint16_t>(port))) texts.add("port purpose", *purpose);
  }
  for (bool simple : {true, false}) {
    texts.add("deny title", prompt::denyTitle(simple));
    texts.add("escape", prompt::escapeText(simple));
    for (auto scope : {RuleScope::once, RuleScope::untilQuit, RuleScope::forever}) {
      texts.add("scope", prompt::scopeSentence(scope, simple));
    }
  }
  return texts;
}

Texts shellTexts() {
  Texts texts;
  texts.add("crash notice closing", std::string(CrashNotice::closingSentence));
  using Case = CrashNotice::Kind::Case;
  for (auto kind : {Case::appStopped, Case::appCrashed, Case::filterCrashed, Case::safeMode}) {
    for (bool locked : {false, true}) {
      CrashNotice notice{};
      notice.kind = {kind, locked};
      texts.add("crash notice", notice.message());
      texts.add("crash notice alert", CrashGuard::noticeAlert(notice));
    }
  }
  for (auto response : {CrashResponse::block, CrashResponse::keepOpen}) {
    texts.add("upgrade alert", CrashGuard::upgradeAlert(response));
    texts.add("upgrade notice", upgradeNoticeText(response));
  }
  texts.add("filter not running", std::string(ProtectionStatus::filterNotRunningText));
  texts.add("uninstall failure", Uninstaller::deactivationFailureMessage("error 4"));
  texts.add("location refusal", std::string(FilterController::locationRefusalText));
  texts.add("declined prompt", std::string(FilterController::declinedPromptText));
  texts.add("declined prompt status", std::string(FilterController::declinedPromptStatus));
  texts.add("managed status", std::string(FilterController::managedStatus));
  using Extension = SystemUnitState::Case;
  for (auto kind : {Extension::unknown, Extension::notInstalled, Extension::needsApproval, Extension::activating,
                    Extension::active, Extension::willActivateAfterReboot}) {
    texts.add("extension status", SystemUnitState(kind).statusText());
  }
  texts.add("inspector block", std::string(InspectorRulePlan::blockText));
  for (auto verdict : {Verdict::allow, Verdict::deny}) {
    texts.add("quick decision", std::string(quickDecisionTitle(verdict)));
    texts.add("quick decision", quickDecisionCaption(verdict));
  }
  return texts;
}

class DesktopWords : public ::testing::TestWithParam<const char*> {};

TEST_P(DesktopWords, NoTextNamesAnotherSystem) {
  const std::string area = GetParam();
  const Texts texts = area == "kit"       ? kitTexts()
                      : area == "rules"   ? ruleTexts()
                      : area == "prompts" ? promptTexts()
                      : area == "tables"  ? viewTables()
                                          : shellTexts();
  ASSERT_FALSE(texts.all().empty());
  for (const Text& text : texts.all()) {
    EXPECT_FALSE(text.text.empty()) << text.where;
    EXPECT_FALSE(testing::namesAnotherSystem(text.text)) << text.where << ": " << text.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, DesktopWords, ::testing::Values("kit", "rules", "prompts", "shell", "tables"));

// The check itself finds each word it is meant to find, and lets this desktop's words through.
TEST(DesktopWordsCheck, FindsTheOtherSystemsWordsOnly) {
  for (const testing::OtherSystemsWord& word : testing::otherSystemsWordList) {
    const std::string text = "Open the " + std::string(word.text) + " now.";
    EXPECT_TRUE(testing::namesAnotherSystem(text)) << text;
    EXPECT_TRUE(testing::namesAnotherSystem(std::string(word.text) + " first")) << word.text;
  }
  const char* passed[] = {"Restart this computer",  "Show in Files", "(Ctrl+N)",
                          "the MAC address",        "a Macro",       "sudo systemctl stop quillot.corvane.filter",
                          "~/.local/state/corvane", "Docker",        "a pineapple"};
  for (const char* text : passed) EXPECT_FALSE(testing::namesAnotherSystem(text)) << text;
}

}  // namespace
}  // namespace corvane
