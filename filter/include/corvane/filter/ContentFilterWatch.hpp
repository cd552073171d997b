#pragma once
// Turns the content filter on and off as its configuration ("content-filter.json" in the
// configuration folder) says: the system delivers flows to the filter only while that
// configuration is enabled, and on this machine the filter itself follows the file.
//
// A missing file means enabled, so an installed filter filters until the application turns it
// off. The file is read as contentfilterfile::read() reads it, as the application does too: it is
// believed only when it and its folder belong to root (or the trusted user) and neither group nor
// others may write to them; a file that is not believed, cannot be read or does not decode is
// logged once per change and changes nothing. Turned off, the provider stops its
// host; turned on again, it starts on a fresh host of the same backend.
//
// The managed preferences can keep the filter on against the file (ManagedPolicy::keepsFilterOn):
// then a configuration that turns it off is logged once, naming the managed key, and left for
// later; the filter follows the file again once no managed key holds it.
//
// The file is polled on the scheduler; its stamp (inode, size, modification and change times) and
// its folder's owner and mode are compared before it is read. Thread-safe.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/platform/FilterHost.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"

namespace corvane {

class ContentFilterWatch final : public std::enable_shared_from_this<ContentFilterWatch> {
 public:
  static constexpr std::chrono::seconds pollInterval{2};
  static constexpr std::size_t maxFileBytes = contentfilterfile::maxFileBytes;

  struct Environment {
    // contentfilterfile::path() of the configuration folder.
    std::filesystem::path file;
    // Who, besides root, may own the file and its folder: root in production, the filter's own
    // user when it does not run as root.
    uid_t trustedUID = 0;
    SchedulerPtr scheduler;
    FilterDataProviderPtr provider;
    // A fresh host of the filter's backend, each time the filter turns on.
    std::function<FilterHostPtr()> makeHost;
    // Run once a host has started (an error stops it again, as a host that failed to start), and
    // before it stops; either may be null. The stand-in's control socket follows its host here.
    std::function<std::expected<void, FilterHostError>(const FilterHostPtr&)> hostStarted;
    std::function<void(const FilterHostPtr&)> hostStopping;
    // Called (under the watch's lock) when the configuration has the filter off as the watch
    // starts: what an earlier run left in the kernel to keep connections waiting goes then.
    std::function<void()> offAtStart;
    // The managed key that keeps the filter on while the file turns it off, asked with whether it
    // runs now and at every look; none, or empty, lets the file turn it off.
    std::function<std::optional<std::string>(bool running)> keptOnBy;
  };

  static std::shared_ptr<ContentFilterWatch> create(Environment environment);
  ContentFilterWatch(const ContentFilterWatch&) = delete;
  ContentFilterWatch& operator=(const ContentFilterWatch&) = delete;

  // Reads the file, starts a host unless it turns the filter off, then polls. The first host's
  // refusal is returned, and then nothing polls.
  std::expected<void, FilterHostError> start();
  // Stops polling and stops the host if one runs. Idempotent.
  void stop();
  // Looks at the file now, as each poll does.
  void check();

  bool isFilterOn() const;
  // Hosts started so far, the first one included.
  std::size_t hostStarts() const;

 private:
  // The one reading of the file, shared with the application's side.
  using Reading = contentfilterfile::Reading;

  // The file's stamp only, without reading it; a file that is not there has `exists` false.
  static filetrust::Stamp stampOf(const std::filesystem::path& file);

  explicit ContentFilterWatch(Environment environment);

  // Takes mutex_ from the caller.
  void applyLocked(const Reading& reading);
  // Turns the host on or off as wanted_ and the managed preferences say now.
  void followLocked();
  std::expected<void, FilterHostError> turnOnLocked();
  void turnOffLocked();

  const Logger log_{"quillot.corvane.filter", "filter"};
  Environment env_;
  mutable std::mutex mutex_;
  bool started_ = false;
  bool stopped_ = false;
  // Whether the configuration last believed asks for the filter; a failed restart is tried again
  // at the next poll.
  bool wanted_ = true;
  FilterHostPtr host_;
  std::optional<filetrust::Stamp> seen_;
  // The managed key that kept the filter on at the last look, logged once per change.
  std::optional<std::string> keptOnBy_;
  std::optional<Scheduler::TimerId> timer_;
  std::size_t hostStarts_ = 0;
};

using ContentFilterWatchPtr = std::shared_ptr<ContentFilterWatch>;

}  // namespace corvane
