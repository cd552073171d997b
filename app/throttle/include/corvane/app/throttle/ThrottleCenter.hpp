#pragma once
// The throttle module's centre, as far as the filter link feeds it: per-program limits work by
// address, so the centre learns from the filter's outbound flows which remote endpoints each
// limited program talks to. A new endpoint changes the throttle plan, counted by planRevision.
// Main thread.

#include <QObject>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class ThrottleCenter : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

 public:
  // Endpoints remembered per program; past the limit only the most recently seen are kept.
  static constexpr std::size_t endpointLimit = 512;
  static constexpr std::size_t endpointsKeptWhenTrimmed = 448;

  // A limit on one program, named by its key (see programKey).
  struct Rule {
    std::string appKey;
    bool operator==(const Rule&) const = default;
  };
  struct Endpoint {
    std::string address;
    std::uint16_t port = 0;
    auto operator<=>(const Endpoint&) const = default;
  };
  // Per program key, each endpoint with when it was last seen.
  using EndpointTable = std::map<std::string, std::map<Endpoint, Date>>;

  // A program's key: its signing identifier when present and not empty, else its path.
  static std::string programKey(const AppIdentity& app);

  explicit ThrottleCenter(ClockPtr clock, QObject* parent = nullptr);

  bool isActive() const { return active_; }
  void setActive(bool active);

  const std::vector<Rule>& rules() const { return rules_; }
  void setRules(std::vector<Rule> rules);

  const EndpointTable& endpoints() const { return endpoints_; }
  // Goes up by one each time the plan changes (an endpoint new to a limited program).
  std::uint64_t planRevision() const { return planRevision_; }

  // While active, for an outbound flow of a program with a rule: records its remote address and
  // port with the current time; a new endpoint brings the plan up to date.
  void observeFlow(const FlowEvent& flow);

 Q_SIGNALS:
  void activeChanged();
  void rulesChanged();
  void planChanged();

 private:
  ClockPtr clock_;
  bool active_ = false;
  std::vector<Rule> rules_;
  EndpointTable endpoints_;
  std::uint64_t planRevision_ = 0;
};

}  // namespace corvane
