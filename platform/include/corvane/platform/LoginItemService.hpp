#pragma once
// The application's own login item: whether the desktop starts the application when the owner
// logs in, and registering or unregistering it. The status is the system's raw value, which the
// application maps to its own cases.

#include <expected>
#include <memory>
#include <string>

namespace corvane {

class LoginItemService {
 public:
  // The raw statuses. On this desktop "requires approval" is an entry the owner has switched off
  // in the desktop's start-up settings, and "not found" one naming a program that is not there.
  static constexpr int notRegistered = 0;
  static constexpr int enabled = 1;
  static constexpr int requiresApproval = 2;
  static constexpr int notFound = 3;

  virtual ~LoginItemService() = default;
  // The item's status now. Reading cannot fail: what cannot be read counts as not registered.
  virtual int status() const = 0;
  // Register or unregister the item; the error is the system's sentence for the owner.
  virtual std::expected<void, std::string> registerItem() = 0;
  virtual std::expected<void, std::string> unregisterItem() = 0;
};

using LoginItemServicePtr = std::shared_ptr<LoginItemService>;

}  // namespace corvane
