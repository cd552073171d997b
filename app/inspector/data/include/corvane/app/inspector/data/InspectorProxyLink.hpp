#pragma once
// Where the Inspector's proxy configuration lives. On this system the transparent proxy runs
// inside the filter and follows the Inspector settings the filter holds, so the configuration is
// those settings: read from the filter and written back through its settings requests. The
// filter control area implements this over the filter's service.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "corvane/shared/inspector/InspectorSettings.hpp"

namespace corvane {

class InspectorProxyLink {
 public:
  enum class Failure {
    notConnected,  // no filter connection to ask
    noAnswer,      // the filter stayed silent or the connection ended first
    refused,       // the filter answered, but did not take the request
    superseded,    // the application has changed the Inspector since: a newer apply follows
  };
  template <class T>
  using Done = std::function<void(std::expected<T, Failure>)>;

  virtual ~InspectorProxyLink() = default;

  // The Inspector settings the filter holds now. `done` runs once, on the main thread, possibly
  // before load returns.
  virtual void load(Done<InspectorSettings> done) = 0;
  // Makes the filter's Inspector follow the switch, programs and ports of `configuration`; the
  // rest of the filter's settings, its Inspector rules and host lists included, stay as the
  // filter holds them. `done` as for load.
  virtual void save(const InspectorSettings& configuration, Done<void> done) = 0;
};

using InspectorProxyLinkPtr = std::shared_ptr<InspectorProxyLink>;

// Whether settings `held` by the filter are in the state `asked` for: switched off when asked
// off (whatever else they say), or on with the same programs, ports and raw ports.
bool holdsProxyConfiguration(const InspectorSettings& held, const InspectorSettings& asked);

}  // namespace corvane
