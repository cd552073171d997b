#pragma once
// Turns a plan into the kernel's traffic control and takes it away again. Leaving traffic: an HTB
// root on each shaped interface (the named one, else every interface but loopback), its classes
// and u32 filters. Arriving traffic: every shaped interface's ingress redirects to one ifb device
// of the shaper's, which carries the same classes and the arriving filters.
//
// Only a root qdisc the kernel attached by default, or the shaper's own, is replaced: another
// program's shaping is left as it is and the apply fails. Teardown removes only what is the
// shaper's (its HTB roots, its ingress filters, its ifb device), and after a failed apply
// everything is torn down, so no half of a plan stays in force.
//
// Not safe for concurrent use: the daemon calls it from its one work strand.

#include <string>

#include "corvane/platform/Log.hpp"
#include "corvane/shared/throttle/ThrottleRecords.hpp"
#include "corvane/throttlehelper/ShaperKernel.hpp"

namespace corvane {

class PacketShaper {
 public:
  static constexpr const char* ifbName = "corvane-ifb0";

  explicit PacketShaper(ShaperKernelPtr kernel);

  // Never fails otherwise: every failure is in the reply.
  ThrottleHelperReply apply(const ThrottlePlan& plan);
  // Removes all shaping of the shaper's; errors are ignored.
  void teardown();

 private:
  ThrottleHelperReply fail(std::string_view message, const std::string& why);

  const Logger log_{"quillot.corvane.throttle", "shaper"};
  ShaperKernelPtr kernel_;
};

}  // namespace corvane
