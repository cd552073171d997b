#pragma once
// The one small interface the update driver and the Updates pane reach our updater through; the
// real one is SignedFeedUpdater, and view tests use a stand-in. Every call blocks: the driver
// makes them off the main thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/updateinstall/UpdateFeed.hpp"

namespace corvane {

class Updater {
 public:
  // Gets bytes received and expected; answers false to cancel the download.
  using Progress = std::function<bool(std::uint64_t received, std::uint64_t expected)>;

  virtual ~Updater() = default;
  // When an apt source offers our package, updates come from the package manager and the updater
  // never checks: the source's name. None otherwise.
  virtual std::optional<std::string> packageManagerSource() = 0;
  // The newest signed update later than the installed version; none when up to date.
  virtual std::expected<std::optional<UpdateItem>, std::string> check() = 0;
  // Downloads and checks the package; its file, in a folder only the user can reach.
  virtual std::expected<std::filesystem::path, std::string> download(const UpdateItem& item,
                                                                     const Progress& progress) = 0;
  // Installs it with the administrator's consent.
  virtual std::expected<void, PrivilegedCommandError> install(const std::filesystem::path& package,
                                                              const UpdateItem& item) = 0;
  // The version this application is.
  virtual std::string installedVersion() const = 0;
  // Ends a check or download under way as soon as it can (the application is quitting); any thread.
  virtual void stop() {}
};

using UpdaterPtr = std::shared_ptr<Updater>;

}  // namespace corvane
