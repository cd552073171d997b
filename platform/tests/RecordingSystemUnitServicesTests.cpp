#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

#include <gtest/gtest.h>

#include "UnitRequestTestDelegate.hpp"

namespace corvane {
namespace {

using Services = RecordingSystemUnitServices;
using Kind = Services::RequestKind;
using Call = Services::ConfigurationCall::Kind;
using testing::RecordingRequestDelegate;

struct Fixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  Services services{scheduler};
  std::shared_ptr<RecordingRequestDelegate> delegate = std::make_shared<RecordingRequestDelegate>();
};

TEST(RecordingSystemUnitServices, ScriptedAnswersReplayInOrderPerRequestKind) {
  Fixture f;
  const UnitProperties installed{"quillot.corvane.filter", "2.0", true};
  const UnitProperties offered{"quillot.corvane.filter", "1.0"};
  f.services.script(Kind::activation, {Services::Replacement{installed, offered}, Services::NeedsApproval{},
                                       UnitChangeResult::atNextBoot});
  f.services.script(Kind::activation, {UnitRequestError{3, "Not in Applications."}});
  f.services.script(Kind::properties, {Services::FoundProperties{installed}, UnitChangeResult::completed});

  f.delegate->replacement = UnitReplacement::cancel;
  const auto first = f.services.submitEnable("quillot.corvane.filter", f.delegate);
  const auto lookup = f.services.submitPropertiesRequest("quillot.corvane.filter", f.delegate);
  const auto second = f.services.submitEnable("quillot.corvane.filter", f.delegate);
  const auto open = f.services.submitDisable("quillot.corvane.filter", f.delegate);
  EXPECT_TRUE(f.delegate->events.empty()) << "nothing answers inside the call";
  f.scheduler->runPending();

  EXPECT_EQ(f.delegate->events, (std::vector<std::string>{"1 replace?", "1 needs approval", "1 after reboot",
                                                          "2 found 1", "2 completed", "3 failed 3"}));
  EXPECT_EQ(f.delegate->lastProperties, std::vector<UnitProperties>{installed});
  EXPECT_EQ(f.services.replacementActions(), std::vector<UnitReplacement>{UnitReplacement::cancel});
  EXPECT_EQ(f.services.requests(Kind::activation).size(), 2u);
  EXPECT_EQ(f.services.requests().size(), 4u);
  EXPECT_EQ(f.services.requests()[1].id, lookup);
  EXPECT_NE(first, second);

  // An unscripted request waits until the test answers it.
  f.services.answer(open, UnitChangeResult::completed);
  f.scheduler->runPending();
  EXPECT_EQ(f.delegate->events.back(), std::to_string(open) + " completed");
}

TEST(RecordingSystemUnitServices, AGoneDelegateIsNotAnswered) {
  Fixture f;
  f.services.script(Kind::properties, {UnitRequestError{4, "Not found."}});
  f.services.submitPropertiesRequest("quillot.corvane.filter", f.delegate);
  std::weak_ptr<RecordingRequestDelegate> watched = f.delegate;
  f.delegate.reset();
  EXPECT_EQ(f.scheduler->runPending(), 1u);
  EXPECT_TRUE(watched.expired());
}

TEST(RecordingSystemUnitServices, TheConfigurationIsKeptChangedAndWatchedAsScripted) {
  Fixture f;
  int told = 0;
  auto observation = f.services.observeFilterConfiguration([&] { ++told; });
  const ContentFilterPreferences enabled{true, ContentFilterProviderConfiguration{}, "Corvane"};

  std::vector<std::string> outcomes;
  auto note = [&](const char* what) {
    return [&outcomes, what](const std::expected<void, ContentFilterError>& result) {
      outcomes.push_back(std::string(what) + (result ? " ok" : " " + std::to_string(result.error().code)));
    };
  };
  f.services.scriptSaveFailure(ContentFilterError{ContentFilterError::filterDomain, 5, "Permission denied."});
  f.services.saveFilterPreferences(enabled, note("save"));
  f.services.saveFilterPreferences(enabled, note("save"));
  f.services.saveFilterPreferences(ContentFilterPreferences{true}, note("save without provider"));
  f.scheduler->runPending();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"save 5", "save ok", "save without provider 1"}));
  EXPECT_EQ(f.services.installed(), enabled);
  EXPECT_EQ(told, 1) << "only the save that changed something is told";

  std::optional<ContentFilterPreferences> loaded;
  f.services.scriptLoadFailure(ContentFilterError{ContentFilterError::filterDomain, 6, "Internal error."});
  bool loadFailed = false;
  f.services.loadFilterPreferences([&](auto result) { loadFailed = !result.has_value(); });
  f.services.loadFilterPreferences([&](auto result) { loaded = result.value_or(ContentFilterPreferences{}); });
  f.scheduler->runPending();
  EXPECT_TRUE(loadFailed);
  EXPECT_EQ(loaded, enabled);

  f.services.removeFilterPreferences(note("remove"));
  f.scheduler->runPending();
  EXPECT_EQ(f.services.installed(), ContentFilterPreferences{});
  EXPECT_EQ(told, 2);
  EXPECT_EQ(f.services.configurationCallCount(Call::save), 3u);
  EXPECT_EQ(f.services.configurationCallCount(Call::load), 2u);
  EXPECT_EQ(f.services.configurationCalls()[1].saved, enabled);

  f.services.notifyConfigurationChanged();
  f.scheduler->runPending();
  EXPECT_EQ(told, 3);
  observation.reset();
  EXPECT_EQ(f.services.observerCount(), 0u);
  f.services.notifyConfigurationChanged();
  f.scheduler->runPending();
  EXPECT_EQ(told, 3);
}

}  // namespace
}  // namespace corvane
