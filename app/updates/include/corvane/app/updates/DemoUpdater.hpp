#pragma once
// The updater of demo mode, behind the same interface as SignedFeedUpdater, so the Updates pane
// and the update card go through their real screens: a check finds a slightly newer version, the
// download counts up to its size over a few seconds, and the install refuses, since a demo never
// changes the installed program. Nothing is fetched, written or run. Never made outside demo mode.

#include <atomic>
#include <chrono>

#include "corvane/app/updates/Updater.hpp"

namespace corvane {

class DemoUpdater final : public Updater {
 public:
  struct Pace {
    std::chrono::milliseconds check{1200};
    // The download's chunks, one each `chunk`.
    int chunks = 40;
    std::chrono::milliseconds chunk{80};
    std::chrono::milliseconds install{900};
  };
  static constexpr std::uint64_t packageBytes = 45'600'000;
  static constexpr const char* installRefusal = "Demo mode installs nothing: this copy of Corvane stays as it is.";

  explicit DemoUpdater(std::string installedVersion, Pace pace);
  explicit DemoUpdater(std::string installedVersion) : DemoUpdater(std::move(installedVersion), Pace{}) {}

  std::optional<std::string> packageManagerSource() override { return std::nullopt; }
  std::expected<std::optional<UpdateItem>, std::string> check() override;
  std::expected<std::filesystem::path, std::string> download(const UpdateItem& item, const Progress& progress) override;
  std::expected<void, PrivilegedCommandError> install(const std::filesystem::path& package,
                                                      const UpdateItem& item) override;
  std::string installedVersion() const override { return installedVersion_; }

  // Ends a wait under way at once (the application is quitting).
  void stop() override { stopped_ = true; }

 private:
  // False when stopped meanwhile.
  bool wait(std::chrono::milliseconds span) const;

  std::string installedVersion_;
  Pace pace_;
  std::atomic<bool> stopped_{false};
};

// The version one step later: the last number counted up ("0.1.0" gives "0.1.1"); ".1" added when
// the version does not end in a number.
std::string nextVersion(const std::string& version);

}  // namespace corvane
