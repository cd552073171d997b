#pragma once
// What becomes of a held request or response once the user has decided (or the hold timed out):
// one outcome the relay carries out. Pure: every missing or doubtful part of a decision has a
// fallback, so whatever the application sends, the exchange goes on in a defined way.

#include <optional>
#include <string_view>
#include <variant>

#include "corvane/shared/inspector/InspectorPausedItem.hpp"
#include "corvane/shared/inspector/InspectorRulePlan.hpp"
#include "corvane/shared/inspector/RuleRequest.hpp"

namespace corvane {

struct BreakpointResolution {
  // Longest delay a decision can add.
  static constexpr double maxDelaySeconds = 60;

  struct RequestOutcome {
    // Send `request` to the server `url` names, `delay` seconds later than the rules alone would;
    // hold the response too when `pauseResponse`.
    struct Send {
      RuleRequest request;
      RequestURL url;
      double delay = 0;
      bool pauseResponse = false;
      // Edits that were not applied because they cannot be written.
      RuleRefusals refusals;
      bool operator==(const Send&) const = default;
    };
    // Answer the program with `response`; the server is not contacted.
    struct Answer {
      RuleResponse response;
      RuleRefusals refusals;
      bool operator==(const Answer&) const = default;
    };
    // End the exchange without sending the request.
    struct Drop {
      bool operator==(const Drop&) const = default;
    };

    std::variant<Send, Answer, Drop> value;

    template <class T>
    const T* as() const {
      return std::get_if<T>(&value);
    }
    bool operator==(const RequestOutcome&) const = default;
  };

  struct ResponseOutcome {
    // Give the program `response` after `delay` seconds.
    struct Deliver {
      RuleResponse response;
      double delay = 0;
      RuleRefusals refusals;
      bool operator==(const Deliver&) const = default;
    };
    struct Drop {
      bool operator==(const Drop&) const = default;
    };

    std::variant<Deliver, Drop> value;

    template <class T>
    const T* as() const {
      return std::get_if<T>(&value);
    }
    bool operator==(const ResponseOutcome&) const = default;
  };

  // An edited request applied to the held one.
  struct Applied {
    RuleRequest request;
    RequestURL url;
    RuleRefusals refusals;
    bool operator==(const Applied&) const = default;
  };

  // A held request. A decision can add holding the response, never take away the rule's own.
  static RequestOutcome request(const InspectorPauseDecision& decision, const RuleRequest& request,
                                const RequestURL& url, const InspectorRulePlan::Pause& pause);
  // A held response; here mock does what execute does.
  static ResponseOutcome response(const InspectorPauseDecision& decision, const RuleResponse& response);
  // The method, header fields, body and URL of `edited` over `held`. A changed URL also changes
  // the request line's target, so what goes upstream is what the user asked for, and moves a
  // Host field that named the old server to the new one.
  static Applied apply(const EditableRequest& edited, const RuleRequest& held, const RequestURL& url);
  // An http or https URL (RFC 3986) with a host; nothing otherwise.
  static std::optional<RequestURL> parseURL(std::string_view text);
  // `seconds` limited to 0 to maxDelaySeconds; 0 for a value that is not a number.
  static double delay(double seconds);
};

}  // namespace corvane
