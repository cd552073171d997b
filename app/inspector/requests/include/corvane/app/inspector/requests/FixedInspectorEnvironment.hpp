#pragma once
// An Inspector environment of fixed settings over a store of its own, on the scheduler given: the
// Requests tab's screens show demo sessions through it, and its tests their own. Nothing reaches the filter:
// applyInspector keeps the settings, the windows and panels it would open are counted or refused.
// Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/views/InspectorViewsEnvironment.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class FixedInspectorEnvironment final : public InspectorViewsEnvironment {
 public:
  // `trust` is the store's trust of the root (demo mode's, for screens the program shows); without
  // one the root reads untrusted, as on a computer where it was never installed.
  FixedInspectorEnvironment(InspectorSessionFeedPtr feed, SchedulerPtr mainThread, std::size_t maxEntries = 5000,
                            std::shared_ptr<const CATrustInstaller> trust = nullptr);
  ~FixedInspectorEnvironment() override;

  InspectorSettings inspectorSettings() const override { return settings_; }
  bool applyInspector(const InspectorSettings& settings) override;
  ConnectionLog& connectionLog() override { return log_; }
  InspectorStore& inspectorStore() override { return *store_; }
  bool isInspectorActive() const override { return settings_.enabled && !settings_.apps.empty(); }
  std::vector<std::string> inspectorAppChoices() const override { return choices_; }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override;
  void enableInspectorModule() override {}
  void openInspectorWindow() override {}
  std::vector<std::filesystem::path> choosePrograms() override { return {}; }
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path&) const override { return std::nullopt; }
  std::optional<std::filesystem::path> chooseCertificateExport() override { return std::nullopt; }
  void removeTrust(std::function<void(std::optional<std::string>)> done) override;

  void setChoices(std::vector<std::string> choices) { choices_ = std::move(choices); }

 private:
  InspectorSettings settings_;
  std::vector<std::string> choices_;
  ConnectionLog log_;
  std::unique_ptr<InspectorStore> store_;
};

}  // namespace corvane
