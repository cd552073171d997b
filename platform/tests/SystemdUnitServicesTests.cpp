#include "corvane/platform/linux/SystemdUnitServices.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <thread>

#include "TempFolder.hpp"
#include "UnitRequestTestDelegate.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using testing::RecordingRequestDelegate;
using testing::TempFolder;

constexpr const char* filterID = "quillot.corvane.filter";
constexpr const char* filterUnit = "quillot.corvane.filter.service";

SubprocessResult exited(int status, std::string output = {}, std::string errors = {}) {
  SubprocessResult result;
  result.exitStatus = status;
  result.output = std::move(output);
  result.errorOutput = std::move(errors);
  return result;
}

// Services on one manual scheduler for their work and their answers, with systemctl replaced by a
// recorder that answers what the test queued; nothing touches the machine's units.
struct Fixture {
  TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{700'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::vector<std::vector<std::string>> runs;
  std::deque<std::expected<SubprocessResult, SubprocessError>> replies;
  std::shared_ptr<RecordingRequestDelegate> delegate = std::make_shared<RecordingRequestDelegate>();
  std::unique_ptr<SystemdUnitServices> services;

  std::vector<std::string> switched;
  std::vector<std::string> guardSwitched;
  std::deque<std::expected<void, PrivilegedCommandError>> guardSwitchAnswers;

  explicit Fixture(bool systemdRunning = true, uid_t uid = 0,
                   std::function<std::expected<void, PrivilegedCommandError>()> protectionSwitch = {}) {
    std::filesystem::create_directories(folder / "run-systemd");
    SystemdServicesOptions options;
    options.systemctl = "/usr/bin/systemctl";
    options.systemdRunDirectory = systemdRunning ? folder / "run-systemd" : folder / "absent";
    options.etcDirectory = folder / "etc";
    options.effectiveUID = uid;
    options.worker = scheduler;
    options.runner = [this](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const SubprocessOptions&) -> std::expected<SubprocessResult, SubprocessError> {
      EXPECT_EQ(program, "/usr/bin/systemctl");
      runs.push_back(arguments);
      if (replies.empty()) return exited(0);
      auto reply = replies.front();
      replies.pop_front();
      return reply;
    };
    if (protectionSwitch) {
      options.protectionSwitch = [this, protectionSwitch](const std::string& argument) {
        switched.push_back(argument);
        return protectionSwitch();
      };
    }
    // Answers what guardSwitchAnswers holds first (success once they are used up).
    options.guardSwitch = [this](const std::string& argument) -> std::expected<void, PrivilegedCommandError> {
      guardSwitched.push_back(argument);
      if (guardSwitchAnswers.empty()) return {};
      auto answer = guardSwitchAnswers.front();
      guardSwitchAnswers.pop_front();
      return answer;
    };
    services = std::make_unique<SystemdUnitServices>(scheduler, std::move(options));
  }

  std::filesystem::path configuration() const { return folder / "etc" / "content-filter.json"; }
};

TEST(SystemdUnitServices, ChangesAndLookupsRunSystemctlWithFixedArgumentsAndAnswerAsItSays) {
  struct Case {
    const char* name;
    enum { activate, deactivate, properties } request;
    bool systemdRunning;
    SubprocessResult reply;
    std::vector<std::string> arguments;
    std::vector<std::string> events;
  };
  const std::vector<std::string> show{"show", "--property=LoadState,ActiveState,UnitFileState", filterUnit};
  const std::vector<Case> cases = {
      {"activation", Case::activate, true, exited(0), {"enable", "--now", filterUnit}, {"1 completed"}},
      {"activation without systemd running",
       Case::activate,
       false,
       exited(0),
       {"enable", filterUnit},
       {"1 after reboot"}},
      {"activation refused for rights",
       Case::activate,
       true,
       exited(1, "", "Failed to enable unit: Interactive authentication required.\n"),
       {"enable", "--now", filterUnit},
       {"1 failed 13"}},
      {"activation failing",
       Case::activate,
       true,
       exited(1, "", "Failed to enable unit: Unit file is masked.\n"),
       {"enable", "--now", filterUnit},
       {"1 failed 1"}},
      {"deactivation", Case::deactivate, true, exited(0), {"disable", "--now", filterUnit}, {"1 completed"}},
      {"deactivation without systemd running",
       Case::deactivate,
       false,
       exited(0),
       {"disable", filterUnit},
       {"1 after reboot"}},
      {"properties of an enabled unit",
       Case::properties,
       true,
       exited(0, "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n"),
       show,
       {"1 found 1", "1 completed"}},
      {"properties of a unit never installed",
       Case::properties,
       true,
       exited(0, "LoadState=not-found\nActiveState=inactive\nUnitFileState=\n"),
       show,
       {"1 failed 4"}},
      {"properties when systemctl fails",
       Case::properties,
       true,
       exited(1, "", "Failed to connect to bus.\n"),
       show,
       {"1 failed 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(c.systemdRunning);
    fixture.replies.push_back(c.reply);
    UnitRequestID id = 0;
    switch (c.request) {
      case Case::activate: id = fixture.services->submitEnable(filterID, fixture.delegate); break;
      case Case::deactivate: id = fixture.services->submitDisable(filterID, fixture.delegate); break;
      case Case::properties: id = fixture.services->submitPropertiesRequest(filterID, fixture.delegate); break;
    }
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(fixture.delegate->events.empty()) << "answered inside the call";
    fixture.scheduler->runPending();
    ASSERT_EQ(fixture.runs.size(), 1u);
    EXPECT_EQ(fixture.runs[0], c.arguments);
    EXPECT_EQ(fixture.delegate->events, c.events);
    if (fixture.delegate->lastError) {
      EXPECT_TRUE(fixture.delegate->lastError->description.ends_with("."));
      EXPECT_GT(fixture.delegate->lastError->description.size(), 20u);
    }
  }
}

TEST(SystemdUnitServices, AFailureCarriesSystemctlsOwnReason) {
  Fixture fixture;
  fixture.replies.push_back(exited(1, "", "Failed to enable unit: Unit file is masked.\n"));
  fixture.services->submitEnable(filterID, fixture.delegate);
  fixture.scheduler->runPending();
  ASSERT_TRUE(fixture.delegate->lastError);
  EXPECT_EQ(fixture.delegate->lastError->description,
            "Activating the filter failed: Failed to enable unit: Unit file is masked.");
}

TEST(SystemdUnitServices, ALookUpThatCannotAskSaysSoWithSystemctlsReason) {
  struct Case {
    SubprocessResult reply;
    const char* description;
  };
  const Case cases[] = {
      {exited(1, "", "System has not been booted with systemd as init system (PID 1). Can't operate.\n"),
       "Could not ask systemd whether the filter runs: System has not been booted with systemd as init system (PID "
       "1). Can't operate."},
      {exited(1, "", "Failed to connect to bus: No such file or directory\n"),
       "Could not ask systemd whether the filter runs: Failed to connect to bus: No such file or directory."},
      {exited(3), "Could not ask systemd whether the filter runs: systemctl ended with status 3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Fixture fixture;
    fixture.replies.push_back(c.reply);
    fixture.services->submitPropertiesRequest(filterID, fixture.delegate);
    fixture.scheduler->runPending();
    ASSERT_TRUE(fixture.delegate->lastError);
    EXPECT_EQ(fixture.delegate->lastError->description, c.description);
    EXPECT_NE(fixture.delegate->lastError->code, UnitRequestError::notInstalled)
        << "not knowing is not \"not installed\"";
  }
}

TEST(SystemdUnitServices, UnitPropertiesAreReadFromSystemctlShow) {
  struct Case {
    const char* output;
    std::optional<UnitProperties> expected;
  };
  using enum UnitActivity;
  const std::vector<Case> cases = {
      {"LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n",
       UnitProperties{filterID, "", true, false, false, running}},
      {"LoadState=loaded\nActiveState=inactive\nUnitFileState=disabled\n",
       UnitProperties{filterID, "", false, false, false, stopped}},
      {"LoadState=loaded\nActiveState=active\nUnitFileState=enabled-runtime\n",
       UnitProperties{filterID, "", true, false, false, running}},
      {"LoadState=masked\nActiveState=inactive\nUnitFileState=enabled\n",
       UnitProperties{filterID, "", false, false, false, stopped}},
      {"LoadState=loaded\nActiveState=deactivating\nUnitFileState=enabled\n",
       UnitProperties{filterID, "", true, false, true, stopped}},
      {"LoadState=loaded\nActiveState=failed\nUnitFileState=enabled\n",
       UnitProperties{filterID, "", true, false, false, failed}},
      {"LoadState=loaded\nActiveState=activating\nUnitFileState=enabled\n",
       UnitProperties{filterID, "", true, false, false, starting}},
      {"LoadState=loaded\nUnitFileState=enabled\n", UnitProperties{filterID, "", true, false, false, unknown}},
      {"LoadState=not-found\nActiveState=inactive\nUnitFileState=\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(SystemdUnitServices::parseProperties(filterID, c.output), c.expected);
  }
}

TEST(SystemdUnitServices, AnIdentifierThatCouldBeReadAsAnOptionRunsNothing) {
  for (const std::string identifier : {"", "-rf", "--now", "a/b", "a b", "../x", "x;y"}) {
    SCOPED_TRACE(identifier);
    EXPECT_EQ(SystemdUnitServices::unitName(identifier), std::nullopt);
    Fixture fixture;
    fixture.services->submitEnable(identifier, fixture.delegate);
    fixture.scheduler->runPending();
    EXPECT_TRUE(fixture.runs.empty());
    EXPECT_EQ(fixture.delegate->events, std::vector<std::string>{"1 failed 1"});
  }
  EXPECT_EQ(SystemdUnitServices::unitName(filterID), std::string(filterUnit));
}

TEST(SystemdUnitServices, AMissingSystemctlIsReportedAsTheRequestsError) {
  TempFolder folder;
  const auto clock = std::make_shared<ManualClock>();
  const auto scheduler = std::make_shared<ManualScheduler>(clock);
  SystemdServicesOptions options;
  options.systemctl = folder / "bin" / "systemctl";
  options.worker = scheduler;
  SystemdUnitServices services(scheduler, options);
  const auto delegate = std::make_shared<RecordingRequestDelegate>();
  services.submitEnable(filterID, delegate);
  services.submitPropertiesRequest(filterID, delegate);
  scheduler->runPending();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"1 failed 1", "2 failed 1"}));
  ASSERT_TRUE(delegate->lastError);
  EXPECT_NE(delegate->lastError->description.find((folder / "bin" / "systemctl").string()), std::string::npos);
}

TEST(SystemdUnitServices, AnswersToAGoneDelegateAreDropped) {
  Fixture fixture;
  fixture.services->submitEnable(filterID, fixture.delegate);
  std::weak_ptr<RecordingRequestDelegate> watched = fixture.delegate;
  fixture.delegate.reset();
  fixture.scheduler->runPending();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(fixture.runs.size(), 1u);
}

// ---- the configuration file

ContentFilterPreferences enabledConfiguration(bool enabled) {
  return ContentFilterPreferences{enabled, ContentFilterProviderConfiguration{true, std::nullopt}, "Corvane"};
}

template <class T>
std::optional<T> outcome(Fixture& fixture, const std::function<void(std::function<void(T)>)>& call) {
  std::optional<T> result;
  call([&](T value) { result = std::move(value); });
  fixture.scheduler->runPending();
  return result;
}

std::expected<ContentFilterPreferences, ContentFilterError> load(Fixture& fixture) {
  auto result = outcome<std::expected<ContentFilterPreferences, ContentFilterError>>(
      fixture, [&](auto done) { fixture.services->loadFilterPreferences(done); });
  EXPECT_TRUE(result.has_value());
  return result.value_or(std::unexpected(ContentFilterError{}));
}

std::expected<void, ContentFilterError> save(Fixture& fixture, const ContentFilterPreferences& preferences) {
  auto result = outcome<std::expected<void, ContentFilterError>>(
      fixture, [&](auto done) { fixture.services->saveFilterPreferences(preferences, done); });
  EXPECT_TRUE(result.has_value());
  return result.value_or(std::unexpected(ContentFilterError{}));
}

std::expected<void, ContentFilterError> remove(Fixture& fixture) {
  auto result = outcome<std::expected<void, ContentFilterError>>(
      fixture, [&](auto done) { fixture.services->removeFilterPreferences(done); });
  EXPECT_TRUE(result.has_value());
  return result.value_or(std::unexpected(ContentFilterError{}));
}

TEST(SystemdUnitServices, TheConfigurationIsAFileRootWritesAndEveryoneReads) {
  Fixture fixture;
  const auto none = load(fixture);
  ASSERT_TRUE(none.has_value());
  // No file: no configuration, and the filter filters by its default.
  ContentFilterPreferences filtersByDefault;
  filtersByDefault.enabled = true;
  EXPECT_EQ(*none, filtersByDefault);

  ASSERT_TRUE(save(fixture, enabledConfiguration(true)).has_value());
  EXPECT_EQ(readFile(fixture.configuration()).value_or(""),
            R"({"description":"Corvane","enabled":true,"filterSockets":true})");
  EXPECT_EQ(std::filesystem::status(fixture.configuration()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
  EXPECT_EQ(load(fixture), enabledConfiguration(true));

  ASSERT_TRUE(save(fixture, enabledConfiguration(false)).has_value());
  EXPECT_EQ(load(fixture), enabledConfiguration(false));

  ASSERT_TRUE(remove(fixture).has_value());
  EXPECT_FALSE(std::filesystem::exists(fixture.configuration()));
  EXPECT_TRUE(remove(fixture).has_value()) << "removing none succeeds";
}

TEST(SystemdUnitServices, ChangesWithoutRootOrToAnOrganizationsFileAreRefused) {
  Fixture root;
  const std::string organizations = R"({"enabled":true,"filterSockets":true,"organization":"Example Ltd"})";
  ASSERT_TRUE(createDirectories(root.folder / "etc").has_value());
  ASSERT_TRUE(writeFileAtomically(root.configuration(), organizations, 0644).has_value());
  const auto refusedSave = save(root, enabledConfiguration(false));
  ASSERT_FALSE(refusedSave.has_value());
  EXPECT_EQ(refusedSave.error().domain, "NEFilterErrorDomain");
  EXPECT_EQ(refusedSave.error().code, ContentFilterError::configurationPermissionDenied);
  const auto refusedRemoval = remove(root);
  ASSERT_FALSE(refusedRemoval.has_value());
  EXPECT_EQ(refusedRemoval.error().code, ContentFilterError::configurationCannotBeRemoved);
  EXPECT_EQ(readFile(root.configuration()).value_or(""), organizations);
  const auto loaded = load(root);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->providerConfiguration->organization, "Example Ltd");

  Fixture user(true, 1000);
  const auto unprivileged = save(user, enabledConfiguration(true));
  ASSERT_FALSE(unprivileged.has_value());
  EXPECT_EQ(unprivileged.error().code, ContentFilterError::configurationPermissionDenied);
  EXPECT_EQ(unprivileged.error().description, "Changing the filter configuration needs administrator rights.");
  EXPECT_FALSE(std::filesystem::exists(user.configuration()));
  EXPECT_TRUE(remove(user).has_value()) << "nothing to remove needs no rights";
}

TEST(SystemdUnitServices, AnUnreadableConfigurationFailsToLoadAndIsNeverOverwritten) {
  Fixture fixture;
  ASSERT_TRUE(createDirectories(fixture.folder / "etc").has_value());
  ASSERT_TRUE(writeFileAtomically(fixture.configuration(), "{\"enabled\":\"yes\"", 0644).has_value());
  const auto loaded = load(fixture);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().code, ContentFilterError::configurationInvalid);
  EXPECT_NE(loaded.error().description.find("content-filter.json"), std::string::npos);
  EXPECT_FALSE(save(fixture, enabledConfiguration(true)).has_value());
  EXPECT_FALSE(remove(fixture).has_value());
  EXPECT_EQ(readFile(fixture.configuration()).value_or(""), "{\"enabled\":\"yes\"");
}

TEST(SystemdUnitServices, AConfigurationTheFilterIgnoresFailsToLoadWithTheFiltersReason) {
  Fixture fixture;
  ASSERT_TRUE(createDirectories(fixture.folder / "etc").has_value());
  ASSERT_TRUE(writeFileAtomically(fixture.configuration(), contentfilterfile::encode(enabledConfiguration(false)), 0666)
                  .has_value());
  std::filesystem::permissions(fixture.configuration(), std::filesystem::perms(0666));
  const auto loaded = load(fixture);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().code, ContentFilterError::configurationInvalid);
  EXPECT_EQ(loaded.error().description, "The filter ignores its configuration " + fixture.configuration().string() +
                                            ": it belongs to another user or others can write to it.");
}

TEST(SystemdUnitServices, ObserversAreToldOfEachChangeOnceWhileRegistered) {
  Fixture fixture;
  int told = 0;
  auto observation = fixture.services->observeFilterConfiguration([&] { ++told; });
  fixture.scheduler->runPending();
  fixture.scheduler->advance(std::chrono::seconds(5));
  EXPECT_EQ(told, 0);

  ASSERT_TRUE(save(fixture, enabledConfiguration(true)).has_value());
  EXPECT_EQ(told, 1);
  fixture.scheduler->advance(std::chrono::seconds(5));
  EXPECT_EQ(told, 1) << "our own change is told once";

  // Another process's change is seen by the watch.
  ASSERT_TRUE(writeFileAtomically(fixture.configuration(), contentfilterfile::encode(enabledConfiguration(false)), 0644)
                  .has_value());
  fixture.scheduler->advance(std::chrono::seconds(2));
  EXPECT_EQ(told, 2);

  observation.reset();
  EXPECT_EQ(fixture.scheduler->activeTimers(), 0u);
  ASSERT_TRUE(remove(fixture).has_value());
  EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(SystemdUnitServices, WorkRunsOnTheWorkersThreadAndAnswersOnTheCallbackScheduler) {
  TempFolder folder;
  const auto clock = std::make_shared<ManualClock>();
  const auto callbacks = std::make_shared<ManualScheduler>(clock);
  SystemdServicesOptions options;
  options.etcDirectory = folder / "etc";
  options.worker = std::make_shared<ThreadScheduler>("quillot.corvane.services");
  std::optional<bool> loaded;
  {
    SystemdUnitServices services(callbacks, options);
    services.loadFilterPreferences([&](auto result) { loaded = result.has_value(); });
    for (int spins = 0; callbacks->pendingTasks() == 0 && spins < 20'000; ++spins) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(loaded) << "answered off the callback scheduler";
    callbacks->runPending();
    EXPECT_EQ(loaded, true);

    // Answers still queued when the services go are dropped.
    loaded.reset();
    services.loadFilterPreferences([&](auto result) { loaded = result.has_value(); });
    for (int spins = 0; callbacks->pendingTasks() == 0 && spins < 20'000; ++spins) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  callbacks->runPending();
  EXPECT_FALSE(loaded);
}

// systemctl may wait for the administrator's password: it runs only on the worker the program gives.
TEST(SystemdUnitServices, AWorkerIsRequired) {
  const auto scheduler = std::make_shared<ManualScheduler>(std::make_shared<ManualClock>());
  SystemdServicesOptions options;
  EXPECT_THROW(SystemdUnitServices(scheduler, options), std::invalid_argument);
}

// Not root, with the protection switch: activation and saving go through it, never systemctl or a
// direct write; its refusals and a dismissed password dialog say so.
TEST(SystemdUnitServices, WithoutRootTheProtectionSwitchStartsAndSaves) {
  using Kind = PrivilegedCommandError::Kind;
  struct Case {
    const char* name;
    bool systemdRunning;
    std::optional<PrivilegedCommandError> error;
    std::string activation;
    std::optional<int> saveCode;
  };
  const Case cases[] = {
      {"allowed", true, std::nullopt, "1 completed", std::nullopt},
      {"allowed without systemd running", false, std::nullopt, "1 after reboot", std::nullopt},
      {"dismissed", true, PrivilegedCommandError{Kind::cancelled, ""}, "1 failed 11",
       ContentFilterError::configurationDeclined},
      {"refused", true, PrivilegedCommandError{Kind::failed, "Only the owner can switch it. Nothing was changed."},
       "1 failed 1", ContentFilterError::configurationInternalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(c.systemdRunning, 1000, [&c]() -> std::expected<void, PrivilegedCommandError> {
      if (c.error) return std::unexpected(*c.error);
      return {};
    });
    fixture.replies.push_back(exited(0, "LoadState=loaded\nActiveState=inactive\nUnitFileState=disabled\n"));
    fixture.services->submitEnable(filterID, fixture.delegate);
    fixture.scheduler->runPending();
    // Only a look: systemctl would ask polkit once per action; the switch asks once.
    const std::vector<std::vector<std::string>> look{
        {"show", "--property=LoadState,ActiveState,UnitFileState", filterUnit}};
    EXPECT_EQ(fixture.runs, look);
    EXPECT_EQ(fixture.delegate->events, std::vector<std::string>{c.activation});

    const auto saved = save(fixture, enabledConfiguration(false));
    EXPECT_EQ(fixture.switched, (std::vector<std::string>{"start", "off"}));
    EXPECT_EQ(saved.has_value(), !c.saveCode);
    if (c.saveCode) {
      EXPECT_EQ(saved.error().code, *c.saveCode);
      EXPECT_TRUE(saved.error().description.ends_with("."));
    }
    EXPECT_FALSE(std::filesystem::exists(fixture.configuration())) << "the switch writes the file, not the services";
  }
  if (::testing::Test::HasFailure()) return;

  // A unit that runs and is enabled already (a new build of the application): no password.
  Fixture running(true, 1000, []() -> std::expected<void, PrivilegedCommandError> { return {}; });
  running.replies.push_back(exited(0, "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n"));
  running.services->submitEnable(filterID, running.delegate);
  running.scheduler->runPending();
  EXPECT_TRUE(running.switched.empty());
  EXPECT_EQ(running.delegate->events, std::vector<std::string>{"1 completed"});

  // An organisation's file is refused before any password is asked.
  Fixture managed(true, 1000, []() -> std::expected<void, PrivilegedCommandError> { return {}; });
  ASSERT_TRUE(createDirectories(managed.folder / "etc").has_value());
  ASSERT_TRUE(writeFileAtomically(managed.configuration(),
                                  R"({"enabled":true,"filterSockets":true,"organization":"Example Ltd"})", 0644));
  const auto refused = save(managed, enabledConfiguration(false));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ContentFilterError::configurationPermissionDenied);
  EXPECT_TRUE(managed.switched.empty());
}

// Not root: Corvane Guard's unit is switched through the guard's own switch, "on" or "off", never
// the filter's protection switch and never systemctl's change; a unit already as asked needs no
// password; a dismissed dialog and a refusal say so. The filter's unit keeps its own switch, and
// another unit has neither.
TEST(SystemdUnitServices, WithoutRootTheGuardsUnitGoesThroughItsOwnSwitchAlone) {
  using Kind = PrivilegedCommandError::Kind;
  constexpr const char* guardID = "quillot.corvane.guard";
  constexpr const char* guardUnit = "quillot.corvane.guard.service";
  const std::vector<std::string> look{"show", "--property=LoadState,ActiveState,UnitFileState", guardUnit};
  const std::string disabled = "LoadState=loaded\nActiveState=inactive\nUnitFileState=disabled\n";
  const std::string running = "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n";
  const std::string failedUnit = "LoadState=loaded\nActiveState=failed\nUnitFileState=enabled\n";
  const std::string missing = "LoadState=not-found\nActiveState=inactive\nUnitFileState=\n";
  struct Case {
    const char* name;
    bool activate;
    bool systemdRunning;
    std::string unitBefore;
    std::optional<PrivilegedCommandError> error;
    std::vector<std::string> switched;
    std::string event;
    const char* says;
  };
  const Case cases[] = {
      {"on", true, true, disabled, std::nullopt, {"on"}, "1 completed", ""},
      {"on, a failed unit", true, true, failedUnit, std::nullopt, {"on"}, "1 completed", ""},
      {"on without systemd running", true, false, disabled, std::nullopt, {"on"}, "1 after reboot", ""},
      {"on, running already", true, true, running, std::nullopt, {}, "1 completed", ""},
      {"on, dismissed",
       true,
       true,
       disabled,
       PrivilegedCommandError{Kind::cancelled, ""},
       {"on"},
       "1 failed 11",
       "The password dialog was closed, so Corvane Guard was not switched on."},
      {"on, refused",
       true,
       true,
       disabled,
       PrivilegedCommandError{Kind::failed,
                              "Only the owner of Corvane's filter on this computer can switch Corvane "
                              "Guard. Nothing was changed."},
       {"on"},
       "1 failed 1",
       "Switching Corvane Guard on did not work: Only the owner"},
      {"off", false, true, running, std::nullopt, {"off"}, "1 completed", ""},
      {"off, a failed unit still enabled", false, true, failedUnit, std::nullopt, {"off"}, "1 completed", ""},
      {"off, stopped and disabled already", false, true, disabled, std::nullopt, {}, "1 completed", ""},
      {"off, never installed", false, true, missing, std::nullopt, {}, "1 completed", ""},
      {"off, dismissed",
       false,
       true,
       running,
       PrivilegedCommandError{Kind::cancelled, ""},
       {"off"},
       "1 failed 11",
       "so Corvane Guard was not switched off: it still checks programs as they start."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(c.systemdRunning, 1000, []() -> std::expected<void, PrivilegedCommandError> { return {}; });
    if (c.error) fixture.guardSwitchAnswers.push_back(std::unexpected(*c.error));
    fixture.replies.push_back(exited(0, c.unitBefore));
    if (c.activate) {
      fixture.services->submitEnable(guardID, fixture.delegate);
    } else {
      fixture.services->submitDisable(guardID, fixture.delegate);
    }
    fixture.scheduler->runPending();
    EXPECT_EQ(fixture.runs, std::vector<std::vector<std::string>>{look}) << "only a look, never a change";
    EXPECT_EQ(fixture.guardSwitched, c.switched);
    EXPECT_TRUE(fixture.switched.empty()) << "the filter's switch ran for the guard's unit";
    EXPECT_EQ(fixture.delegate->events, std::vector<std::string>{c.event});
    if (*c.says) {
      ASSERT_TRUE(fixture.delegate->lastError);
      EXPECT_NE(fixture.delegate->lastError->description.find(c.says), std::string::npos)
          << fixture.delegate->lastError->description;
    }
  }
  if (::testing::Test::HasFailure()) return;

  // The filter's unit still starts through its own switch; another unit takes systemctl's way.
  Fixture others(true, 1000, []() -> std::expected<void, PrivilegedCommandError> { return {}; });
  others.replies.push_back(exited(0, disabled));
  others.services->submitEnable(filterID, others.delegate);
  others.services->submitEnable("quillot.corvane.dnshelper", others.delegate);
  others.scheduler->runPending();
  EXPECT_EQ(others.switched, std::vector<std::string>{"start"});
  EXPECT_TRUE(others.guardSwitched.empty());
  EXPECT_EQ(others.runs.back(), (std::vector<std::string>{"enable", "--now", "quillot.corvane.dnshelper.service"}));

  // Root changes the guard's unit with systemctl itself, and a look that fails names the guard.
  Fixture root(true, 0);
  root.services->submitDisable(guardID, root.delegate);
  root.replies.push_back(exited(0));
  root.replies.push_back(exited(1, "", "Failed to connect to bus.\n"));
  root.scheduler->runPending();
  root.services->submitPropertiesRequest(guardID, root.delegate);
  root.scheduler->runPending();
  EXPECT_TRUE(root.guardSwitched.empty());
  EXPECT_EQ(root.runs.front(), (std::vector<std::string>{"disable", "--now", guardUnit}));
  ASSERT_TRUE(root.delegate->lastError);
  EXPECT_EQ(root.delegate->lastError->description,
            "Could not ask systemd whether Corvane Guard runs: Failed to connect to bus.");
}

}  // namespace
}  // namespace corvane
