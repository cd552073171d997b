#pragma once
// The shaper's kernel interface over rtnetlink (libnl-route-3), in the namespace the process runs
// in; no tc process is started. One netlink socket, used from one thread at a time.

#include <memory>

#include "corvane/throttlehelper/ShaperKernel.hpp"

namespace corvane {

class NetlinkShaperKernel final : public ShaperKernel {
 public:
  // An error sentence when the netlink socket cannot be opened.
  static std::expected<std::shared_ptr<NetlinkShaperKernel>, std::string> open();
  ~NetlinkShaperKernel() override;

  std::expected<std::vector<ShaperInterface>, std::string> interfaces() override;
  std::expected<std::optional<ShaperQdisc>, std::string> rootQdisc(int interface) override;
  Result replaceRootHTB(int interface, std::uint16_t major, std::optional<std::uint16_t> defaultClass) override;
  Result deleteRootQdisc(int interface) override;
  Result addHTBClass(int interface, std::uint16_t major, const ThrottleRuleset::Class& shapingClass) override;
  Result addU32Filter(int interface, std::uint16_t major, const ThrottleRuleset::Filter& filter) override;
  std::expected<int, std::string> ensureIFB(const std::string& name) override;
  Result deleteLink(const std::string& name) override;
  Result addIngressRedirect(int interface, int ifb, std::uint16_t priority) override;
  Result removeIngressRedirect(int interface, std::uint16_t priority) override;

  struct Socket;

 private:
  explicit NetlinkShaperKernel(std::unique_ptr<Socket> socket);
  std::unique_ptr<Socket> socket_;
};

}  // namespace corvane
