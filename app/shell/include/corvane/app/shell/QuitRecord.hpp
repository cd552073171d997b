#pragma once
// What the process knows about its own end: whether the owner started the current quit (written
// by the application delegate at every quit question, read by the crash guard at termination)
// and whether a clean-quit marker was already written for it. One per process, made by the
// program's composition root and handed to both. Main thread only.

#include <memory>
#include <optional>

namespace corvane {

struct QuitRecord {
  // Unset until the first quit question; readers take unset as false.
  std::optional<bool> quitStartedByOwner;
  // A clean-quit marker was written ahead of the quit (CrashGuard::markCleanQuit); termination
  // then leaves the marker alone.
  bool cleanQuitMarked = false;

  bool startedByOwner() const { return quitStartedByOwner.value_or(false); }
};

using QuitRecordPtr = std::shared_ptr<QuitRecord>;

}  // namespace corvane
