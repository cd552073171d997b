#pragma once
// An Inspector views environment of the tests' own: a real rules client with a recording link, a
// connection log, and a real Inspector store over a scripted session log whose trust step writes
// into a scratch system bundle, on manual time. The file panels answer what the test set.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/inspector/data/CATrustInstaller.hpp"
#include "corvane/app/inspector/views/InspectorStatusTexts.hpp"
#include "corvane/app/inspector/views/InspectorViewsEnvironment.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::testing {

struct RecordingInspectorLink final : RulesLink {
  void sendRules(const std::vector<Rule>&) override {}
  void sendSettings(const FilterSettings& sent) override { sentSettings.push_back(sent); }
  void sendInspectorSettings(const FilterSettings& sent) override { sentInspector.push_back(sent); }
  void sendOrganizationRules(const std::vector<Rule>&) override {}
  void addSessionRule(const Rule&, std::function<void(bool)> done) override {
    if (done) done(true);
  }
  std::vector<FilterSettings> sentSettings;
  std::vector<FilterSettings> sentInspector;
};

class ScriptedInspectorFeed final : public InspectorSessionFeed {
 public:
  void fetch(std::int64_t, std::int64_t, bool, Done done) override { fetches.push_back(std::move(done)); }
  void inspectorCA(const std::string& command, CADone done) override {
    commands.push_back(command);
    waiting.push_back(std::move(done));
  }
  // Answers every waiting authority request with `status`.
  void answerAll(const std::optional<CAStatus>& status) {
    auto pending = std::move(waiting);
    waiting.clear();
    for (auto& done : pending) done(status);
  }
  std::vector<std::string> commands;
  std::deque<CADone> waiting;
  std::deque<Done> fetches;
};

// The system store's program as a stand-in: "install" writes the root into the scratch bundle,
// "remove" empties it, unless told to fail.
class StandInSystemStore final : public PrivilegedCommand {
 public:
  StandInSystemStore(std::filesystem::path bundle, std::string pem)
      : bundle_(std::move(bundle)), pem_(std::move(pem)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    ++runs;
    if (failure) return std::unexpected(*failure);
    if (command.size() == 2 && command[1] == "install") std::ofstream(bundle_) << pem_;
    if (command.size() == 2 && command[1] == "remove") std::ofstream(bundle_) << "";
    return {};
  }
  std::optional<PrivilegedCommandError> failure;
  int runs = 0;

 private:
  std::filesystem::path bundle_;
  std::string pem_;
};

class FakeInspectorEnvironment : public InspectorViewsEnvironment {
 public:
  FakeInspectorEnvironment()
      : clock(std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000))),
        scheduler(std::make_shared<ManualScheduler>(clock)),
        defaults(std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock)),
        rules(scheduler, clock, defaults),
        link(std::make_shared<RecordingInspectorLink>()) {
    rules.setLink(link);
    connect(&rules, &RulesClient::settingsChanged, this, &InspectorViewsEnvironment::inspectorSettingsChanged);
    makeCertificate();
    places.home = folder.path() / "home";
    places.bundle = folder.path() / "ca-certificates.crt";
    // The system's certutil (libnss3-tools, which scripts/bootstrap installs) on the scratch home, so a
    // trust reaches every store there.
    places.certutil = "/usr/bin/certutil";
    std::filesystem::create_directories(places.home);
    std::ofstream(places.bundle) << "";
    system = std::make_shared<StandInSystemStore>(places.bundle, InspectorStatusTexts::pemText(certificate));
    trust = std::make_shared<CATrustInstaller>(system, places);
    InspectorStore::Options options;
    options.feed = feed;
    options.mainThread = scheduler;
    options.trust = trust;
    options.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
    store = std::make_unique<InspectorStore>(std::move(options));
  }

  InspectorSettings inspectorSettings() const override { return rules.settings().inspector; }
  bool applyInspector(const InspectorSettings& settings) override { return rules.applyInspector(settings); }
  ConnectionLog& connectionLog() override { return log; }
  InspectorStore& inspectorStore() override { return *store; }
  bool isInspectorActive() const override {
    return rules.settings().inspector.enabled && !rules.settings().inspector.apps.empty();
  }
  std::vector<std::string> inspectorAppChoices() const override { return choices; }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override {
    for (const FlowEvent& event : log.events()) {
      if (matcher.matches(event.app)) return event.app;
    }
    return std::nullopt;
  }
  void enableInspectorModule() override { ++moduleEnabled; }
  void openInspectorWindow() override { ++windowOpened; }
  std::vector<std::filesystem::path> choosePrograms() override { return programsToPick; }
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override {
    for (const CodeIdentity& identity : identities) {
      if (identity.path == path.string()) return identity;
    }
    return std::nullopt;
  }
  std::optional<std::filesystem::path> chooseCertificateExport() override { return exportPath; }
  void removeTrust(std::function<void(std::optional<std::string>)> done) override {
    const auto removed = trust->remove();
    done(removed ? std::nullopt : std::optional<std::string>("The system refused to remove the trust."));
  }

  // A status of the authority with the test's certificate.
  CAStatus status(CAStatus::State state, bool withCertificate = true) const {
    CAStatus s;
    s.state = state;
    s.commonName = "Corvane Inspector CA";
    if (withCertificate) s.certificate = certificate;
    return s;
  }
  // Runs the trust step's background work and what it posts back.
  void runBackground() {
    auto work = std::move(background);
    background.clear();
    for (auto& w : work) w();
    scheduler->runPending();
  }
  void setInspector(const InspectorSettings& inspector) {
    FilterSettings settings = rules.settings();
    settings.inspector = inspector;
    rules.receiveSettings(settings);
  }
  void logFlow(const AppIdentity& app) {
    FlowEvent event;
    event.id = Uuid::random();
    event.app = app;
    event.date = clock->now();
    event.remote = RemoteEndpoint{"203.0.113.7", 443, std::string("api.example.com")};
    log.append(event);
  }

  TempFolder folder;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ManualScheduler> scheduler;
  UserDefaultsPtr defaults;
  RulesClient rules;
  std::shared_ptr<RecordingInspectorLink> link;
  ConnectionLog log;
  std::shared_ptr<ScriptedInspectorFeed> feed = std::make_shared<ScriptedInspectorFeed>();
  std::vector<std::uint8_t> certificate;
  CATrustInstaller::Places places;
  std::shared_ptr<StandInSystemStore> system;
  std::shared_ptr<CATrustInstaller> trust;
  std::vector<std::function<void()>> background;
  std::unique_ptr<InspectorStore> store;
  std::vector<std::string> choices;
  int moduleEnabled = 0;
  int windowOpened = 0;
  std::vector<std::filesystem::path> programsToPick;
  std::vector<CodeIdentity> identities;
  std::optional<std::filesystem::path> exportPath;

 private:
  void makeCertificate() {
    const std::filesystem::path pem = folder.path() / "root.pem";
    const std::filesystem::path der = folder.path() / "root.der";
    auto made = Subprocess::run("/usr/bin/openssl",
                                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                 "-keyout", (folder.path() / "root.key").string(), "-subj", "/CN=Corvane Inspector CA",
                                 "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE", "-out", pem.string()});
    ASSERT_TRUE(made && made->succeeded());
    auto converted =
        Subprocess::run("/usr/bin/openssl", {"x509", "-in", pem.string(), "-outform", "DER", "-out", der.string()});
    ASSERT_TRUE(converted && converted->succeeded());
    const std::string bytes = readFile(der).value_or("");
    certificate.assign(bytes.begin(), bytes.end());
  }
};

}  // namespace corvane::testing
