#pragma once
// The throttle helper's service: the plan in force, its status and its state file, over one
// packet shaper. The last plan applied successfully is kept in the state file and applied again
// when the daemon starts; a clear keeps the empty plan there; a termination tears shaping down
// and leaves the file, so the next start resumes.
//
// Not safe for concurrent use: the daemon calls every method on its one work strand.

#include <filesystem>
#include <string>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/shared/throttle/ThrottleRecords.hpp"
#include "corvane/throttlehelper/PacketShaper.hpp"

namespace corvane {

class ThrottleHelperService {
 public:
  // `stateFile` is "<system directory>/throttle-state.json" in the daemon.
  ThrottleHelperService(PacketShaper& shaper, std::filesystem::path stateFile, std::string version, ClockPtr clock);

  // Once, first on the strand: reads the state file and applies its plan when it needs shaping.
  void resumePersistedPlan();
  ThrottleHelperReply apply(const ThrottlePlan& plan);
  ThrottleHelperReply clear();
  const ThrottleHelperStatus& status() const { return status_; }
  const ThrottleHelperState& state() const { return state_; }
  // Tears shaping down; the state file stays for the next start.
  void tearDownForExit();

 private:
  void persist();

  const Logger log_{"quillot.corvane.throttle", "service"};
  PacketShaper& shaper_;
  StoredRecordFile<ThrottleHelperState> stored_;
  ClockPtr clock_;
  ThrottleHelperState state_;
  ThrottleHelperStatus status_;
};

}  // namespace corvane
