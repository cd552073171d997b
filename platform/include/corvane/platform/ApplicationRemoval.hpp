#pragma once
// Takes the application itself off the machine, as the last step of its uninstaller: removes
// the package that installed it (DebianPackageRemoval). The answer arrives on the scheduler the
// removal was made with, never inside the call.

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class ApplicationRemoval {
 public:
  using Completion = std::function<void(std::expected<void, std::string>)>;

  virtual ~ApplicationRemoval() = default;
  // Removes the application that runs from `programFolder`; the error is a sentence for the owner.
  virtual void removeApplication(const std::string& programFolder, Completion done) = 0;
};

using ApplicationRemovalPtr = std::shared_ptr<ApplicationRemoval>;

}  // namespace corvane
