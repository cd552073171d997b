#pragma once
// A request delegate for tests: writes down every answer as one line of text, and answers the
// replacement question with a chosen action.

#include <string>
#include <vector>

#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane::testing {

class RecordingRequestDelegate final : public UnitRequestDelegate {
 public:
  UnitReplacement replacement = UnitReplacement::replace;
  std::vector<std::string> events;
  std::vector<UnitProperties> lastProperties;
  std::optional<UnitRequestError> lastError;

  UnitReplacement actionForReplacing(UnitRequestID request, const UnitProperties&, const UnitProperties&) override {
    events.push_back(std::to_string(request) + " replace?");
    return replacement;
  }
  void needsPassword(UnitRequestID request) override { events.push_back(std::to_string(request) + " needs approval"); }
  void foundProperties(UnitRequestID request, const std::vector<UnitProperties>& properties) override {
    lastProperties = properties;
    events.push_back(std::to_string(request) + " found " + std::to_string(properties.size()));
  }
  void didFinish(UnitRequestID request, UnitChangeResult result) override {
    events.push_back(std::to_string(request) +
                     (result == UnitChangeResult::completed ? " completed" : " after reboot"));
  }
  void didFail(UnitRequestID request, const UnitRequestError& error) override {
    lastError = error;
    events.push_back(std::to_string(request) + " failed " + std::to_string(error.code));
  }
};

}  // namespace corvane::testing
