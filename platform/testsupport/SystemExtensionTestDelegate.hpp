#pragma once
// A request delegate for tests: writes down every answer as one line of text, and answers the
// replacement question with a chosen action.

#include <string>
#include <vector>

#include "corvane/platform/SystemExtensionServices.hpp"

namespace corvane::testing {

class RecordingRequestDelegate final : public SystemExtensionRequestDelegate {
 public:
  SystemExtensionReplacement replacement = SystemExtensionReplacement::replace;
  std::vector<std::string> events;
  std::vector<SystemExtensionProperties> lastProperties;
  std::optional<SystemExtensionError> lastError;

  SystemExtensionReplacement actionForReplacing(SystemExtensionRequestID request, const SystemExtensionProperties&,
                                                const SystemExtensionProperties&) override {
    events.push_back(std::to_string(request) + " replace?");
    return replacement;
  }
  void needsUserApproval(SystemExtensionRequestID request) override {
    events.push_back(std::to_string(request) + " needs approval");
  }
  void foundProperties(SystemExtensionRequestID request,
                       const std::vector<SystemExtensionProperties>& properties) override {
    lastProperties = properties;
    events.push_back(std::to_string(request) + " found " + std::to_string(properties.size()));
  }
  void didFinish(SystemExtensionRequestID request, SystemExtensionResult result) override {
    events.push_back(std::to_string(request) +
                     (result == SystemExtensionResult::completed ? " completed" : " after reboot"));
  }
  void didFail(SystemExtensionRequestID request, const SystemExtensionError& error) override {
    lastError = error;
    events.push_back(std::to_string(request) + " failed " + std::to_string(error.code));
  }
};

}  // namespace corvane::testing
