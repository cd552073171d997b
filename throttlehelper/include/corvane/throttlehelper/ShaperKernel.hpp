#pragma once
// What the packet shaper asks of the kernel's traffic control, one call per object: the netlink
// implementation (NetlinkShaperKernel) for the daemon, a recording stand-in for tests. Every call
// is synchronous; an error is a sentence for the log.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/throttlehelper/ThrottleRuleset.hpp"

namespace corvane {

struct ShaperInterface {
  std::string name;
  int index = 0;
  bool loopback = false;
  // An ifb device: never shaped itself as an interface of the plan.
  bool ifb = false;
  bool operator==(const ShaperInterface&) const = default;
};

struct ShaperQdisc {
  std::string kind;
  // Major and minor; 0 for the default qdisc the kernel attached itself.
  std::uint32_t handle = 0;
  bool operator==(const ShaperQdisc&) const = default;
};

class ShaperKernel {
 public:
  using Result = std::expected<void, std::string>;
  virtual ~ShaperKernel() = default;

  // The network interfaces of this namespace.
  virtual std::expected<std::vector<ShaperInterface>, std::string> interfaces() = 0;
  // The interface's root qdisc; none when it has none.
  virtual std::expected<std::optional<ShaperQdisc>, std::string> rootQdisc(int interface) = 0;
  // Puts an HTB qdisc with the handle major at the root, in place of what is there.
  virtual Result replaceRootHTB(int interface, std::uint16_t major, std::optional<std::uint16_t> defaultClass) = 0;
  // Removes the root qdisc (the kernel attaches its default again).
  virtual Result deleteRootQdisc(int interface) = 0;
  virtual Result addHTBClass(int interface, std::uint16_t major, const ThrottleRuleset::Class& shapingClass) = 0;
  virtual Result addU32Filter(int interface, std::uint16_t major, const ThrottleRuleset::Filter& filter) = 0;
  // Creates the ifb device (up) when missing; gives its index.
  virtual std::expected<int, std::string> ensureIFB(const std::string& name) = 0;
  virtual Result deleteLink(const std::string& name) = 0;
  // Adds the ingress qdisc when missing, and at `priority` a filter that redirects every arriving
  // packet to the ifb device.
  virtual Result addIngressRedirect(int interface, int ifb, std::uint16_t priority) = 0;
  // Removes the filters at `priority` from the ingress qdisc, then that qdisc when no filter is
  // left on it. Nothing to remove is no error.
  virtual Result removeIngressRedirect(int interface, std::uint16_t priority) = 0;
};

using ShaperKernelPtr = std::shared_ptr<ShaperKernel>;

}  // namespace corvane
