#pragma once
// How a filter host calls its provider (FilterHostDelegate). A provider that throws fails closed
// for the flow it was asked about: the host drops or cuts that flow, never leaves it open or lets
// it pass, and logs the failure. Every host calls its provider through askProvider.

#include <string_view>
#include <utility>

#include "corvane/platform/Log.hpp"

namespace corvane {

// Logs the exception under way (call it from a handler) as the provider's failure on `what`
// ("a new flow", "a flow's bytes"), whose flow is dropped.
void logProviderFailure(const Logger& log, std::string_view what) noexcept;

// Logs the exception under way as the provider's failure on `what` ("the host's stop"), a call
// that concerns no flow.
void logProviderFailureOnCall(const Logger& log, std::string_view what) noexcept;

// Tells the provider something that concerns no flow (the host stopped): a provider that throws is
// logged and the host goes on, so a stop always finishes.
template <class Call>
void tellProvider(const Logger& log, std::string_view what, Call&& call) noexcept {
  try {
    std::forward<Call>(call)();
  } catch (...) {
    logProviderFailureOnCall(log, what);
  }
}

// The provider's answer, or `failClosed` (the answer that drops or cuts the flow) when it threw.
template <class Answer, class Call>
Answer askProvider(const Logger& log, std::string_view what, Answer failClosed, Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (...) {
    logProviderFailure(log, what);
    return failClosed;
  }
}

}  // namespace corvane
