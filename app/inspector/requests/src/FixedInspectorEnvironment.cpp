#include "corvane/app/inspector/requests/FixedInspectorEnvironment.hpp"

namespace corvane {

FixedInspectorEnvironment::FixedInspectorEnvironment(InspectorSessionFeedPtr feed, SchedulerPtr mainThread,
                                                     std::size_t maxEntries,
                                                     std::shared_ptr<const CATrustInstaller> trust) {
  InspectorStore::Options options;
  options.feed = std::move(feed);
  options.mainThread = std::move(mainThread);
  options.maxEntries = maxEntries;
  options.trust = std::move(trust);
  options.background = [](std::function<void()> work) { work(); };
  store_ = std::make_unique<InspectorStore>(std::move(options));
}

FixedInspectorEnvironment::~FixedInspectorEnvironment() = default;

bool FixedInspectorEnvironment::applyInspector(const InspectorSettings& settings) {
  if (settings == settings_) return true;
  settings_ = settings;
  Q_EMIT inspectorSettingsChanged();
  return true;
}

std::optional<AppIdentity> FixedInspectorEnvironment::latestEvent(const AppMatcher& matcher) const {
  for (const FlowEvent& event : log_.events()) {
    if (matcher.matches(event.app)) return event.app;
  }
  return std::nullopt;
}

void FixedInspectorEnvironment::removeTrust(std::function<void(std::optional<std::string>)> done) {
  if (done) done(std::string("This window cannot change the trust."));
}

}  // namespace corvane
