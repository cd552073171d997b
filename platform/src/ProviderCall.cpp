#include "corvane/platform/ProviderCall.hpp"

#include <string>

namespace corvane {

void logProviderFailure(const Logger& log, std::string_view what) noexcept {
  try {
    log.fault(failureWithCurrentException("The provider failed on " + std::string(what) + ", which is dropped"));
  } catch (...) {
    // Nothing is left to report with; the flow is dropped regardless.
  }
}

void logProviderFailureOnCall(const Logger& log, std::string_view what) noexcept {
  try {
    log.fault(failureWithCurrentException("The provider failed on " + std::string(what)));
  } catch (...) {
    // Nothing is left to report with.
  }
}

}  // namespace corvane
