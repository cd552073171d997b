#pragma once
// A stand-in for the login item, for tests and demo mode: it holds a raw status, records each
// register and unregister call, and fails a call with the sentence a test scripts. A successful
// register makes the status enabled, an unregister not registered. One thread only.

#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/LoginItemService.hpp"

namespace corvane {

class RecordingLoginItemService final : public LoginItemService {
 public:
  enum class Call { registerItem, unregisterItem };

  int status() const override { return rawStatus; }
  std::expected<void, std::string> registerItem() override;
  std::expected<void, std::string> unregisterItem() override;

  int rawStatus = notRegistered;
  // Fails the next call of that kind (once) with this sentence, leaving the status as it is.
  std::optional<std::string> registerFailure;
  std::optional<std::string> unregisterFailure;
  std::vector<Call> calls;
};

}  // namespace corvane
