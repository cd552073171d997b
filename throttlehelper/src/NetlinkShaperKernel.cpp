#include "corvane/throttlehelper/NetlinkShaperKernel.hpp"

#include <linux/if_ether.h>
#include <linux/pkt_cls.h>
#include <linux/tc_act/tc_mirred.h>
#include <net/if.h>
#include <netlink/cache.h>
#include <netlink/netlink.h>
#include <netlink/route/act/mirred.h>
#include <netlink/route/action.h>
#include <netlink/route/class.h>
#include <netlink/route/classifier.h>
#include <netlink/route/cls/u32.h>
#include <netlink/route/link.h>
#include <netlink/route/qdisc.h>
#include <netlink/route/qdisc/htb.h>
#include <netlink/route/tc.h>
#include <netlink/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {

struct NetlinkShaperKernel::Socket {
  nl_sock* handle = nullptr;
  ~Socket() {
    if (handle) nl_socket_free(handle);
  }
};

namespace {

// Owners of libnl's reference-counted objects, so that every path gives its reference back.
struct CacheDeleter {
  void operator()(nl_cache* cache) const { nl_cache_free(cache); }
};
struct QdiscDeleter {
  void operator()(rtnl_qdisc* qdisc) const { rtnl_qdisc_put(qdisc); }
};
struct ClassDeleter {
  void operator()(rtnl_class* shapingClass) const { rtnl_class_put(shapingClass); }
};
struct ClsDeleter {
  void operator()(rtnl_cls* cls) const { rtnl_cls_put(cls); }
};
struct LinkDeleter {
  void operator()(rtnl_link* link) const { rtnl_link_put(link); }
};
struct ActDeleter {
  void operator()(rtnl_act* act) const { rtnl_act_put(act); }
};
using Cache = std::unique_ptr<nl_cache, CacheDeleter>;
using Qdisc = std::unique_ptr<rtnl_qdisc, QdiscDeleter>;
using Class = std::unique_ptr<rtnl_class, ClassDeleter>;
using Cls = std::unique_ptr<rtnl_cls, ClsDeleter>;
using Link = std::unique_ptr<rtnl_link, LinkDeleter>;
using Act = std::unique_ptr<rtnl_act, ActDeleter>;

std::string failure(const char* what, int error) { return std::string(what) + ": " + nl_geterror(error); }

// The parent under which the ingress side's filters hang: that of a clsact qdisc when the
// interface has one (another program's, shared), else that of the plain ingress qdisc.
std::uint32_t ingressFilterParent(const std::string& kind) {
  return kind == "clsact" ? TC_H_MAKE(TC_H_CLSACT, TC_H_MIN_INGRESS) : TC_HANDLE(0xffff, 0);
}

}  // namespace

std::expected<std::shared_ptr<NetlinkShaperKernel>, std::string> NetlinkShaperKernel::open() {
  auto socket = std::make_unique<Socket>();
  socket->handle = nl_socket_alloc();
  if (!socket->handle) return std::unexpected(std::string("The netlink socket could not be made."));
  if (int error = nl_connect(socket->handle, NETLINK_ROUTE); error < 0) {
    return std::unexpected("The kernel's traffic control could not be reached: " + std::string(nl_geterror(error)) +
                           ".");
  }
  return std::shared_ptr<NetlinkShaperKernel>(new NetlinkShaperKernel(std::move(socket)));
}

NetlinkShaperKernel::NetlinkShaperKernel(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}
NetlinkShaperKernel::~NetlinkShaperKernel() = default;

std::expected<std::vector<ShaperInterface>, std::string> NetlinkShaperKernel::interfaces() {
  nl_cache* raw = nullptr;
  if (int error = rtnl_link_alloc_cache(socket_->handle, AF_UNSPEC, &raw); error < 0) {
    return std::unexpected(failure("listing the interfaces", error));
  }
  Cache cache(raw);
  std::vector<ShaperInterface> found;
  for (nl_object* object = nl_cache_get_first(raw); object; object = nl_cache_get_next(object)) {
    auto* link = reinterpret_cast<rtnl_link*>(object);
    ShaperInterface interface;
    interface.name = rtnl_link_get_name(link) ? rtnl_link_get_name(link) : "";
    interface.index = rtnl_link_get_ifindex(link);
    interface.loopback = (rtnl_link_get_flags(link) & IFF_LOOPBACK) != 0;
    const char* type = rtnl_link_get_type(link);
    interface.ifb = type && std::strcmp(type, "ifb") == 0;
    found.push_back(std::move(interface));
  }
  std::ranges::sort(found, {}, &ShaperInterface::index);
  return found;
}

std::expected<std::optional<ShaperQdisc>, std::string> NetlinkShaperKernel::rootQdisc(int interface) {
  nl_cache* raw = nullptr;
  if (int error = rtnl_qdisc_alloc_cache(socket_->handle, &raw); error < 0) {
    return std::unexpected(failure("listing the qdiscs", error));
  }
  Cache cache(raw);
  Qdisc root(rtnl_qdisc_get_by_parent(raw, interface, TC_H_ROOT));
  if (!root) return std::optional<ShaperQdisc>();
  const char* kind = rtnl_tc_get_kind(TC_CAST(root.get()));
  return std::optional<ShaperQdisc>(ShaperQdisc{kind ? kind : "", rtnl_tc_get_handle(TC_CAST(root.get()))});
}

ShaperKernel::Result NetlinkShaperKernel::replaceRootHTB(int interface, std::uint16_t major,
                                                         std::optional<std::uint16_t> defaultClass) {
  Qdisc qdisc(rtnl_qdisc_alloc());
  if (!qdisc) return std::unexpected(std::string("out of memory"));
  rtnl_tc_set_ifindex(TC_CAST(qdisc.get()), interface);
  rtnl_tc_set_parent(TC_CAST(qdisc.get()), TC_H_ROOT);
  rtnl_tc_set_handle(TC_CAST(qdisc.get()), TC_HANDLE(major, 0));
  if (int error = rtnl_tc_set_kind(TC_CAST(qdisc.get()), "htb"); error < 0)
    return std::unexpected(failure("htb", error));
  rtnl_htb_set_defcls(qdisc.get(), defaultClass.value_or(0));
  if (int error = rtnl_qdisc_add(socket_->handle, qdisc.get(), NLM_F_CREATE | NLM_F_REPLACE); error < 0) {
    return std::unexpected(failure("adding the root qdisc", error));
  }
  return {};
}

ShaperKernel::Result NetlinkShaperKernel::deleteRootQdisc(int interface) {
  Qdisc qdisc(rtnl_qdisc_alloc());
  if (!qdisc) return std::unexpected(std::string("out of memory"));
  rtnl_tc_set_ifindex(TC_CAST(qdisc.get()), interface);
  rtnl_tc_set_parent(TC_CAST(qdisc.get()), TC_H_ROOT);
  if (int error = rtnl_qdisc_delete(socket_->handle, qdisc.get()); error < 0) {
    return std::unexpected(failure("removing the root qdisc", error));
  }
  return {};
}

ShaperKernel::Result NetlinkShaperKernel::addHTBClass(int interface, std::uint16_t major,
                                                      const ThrottleRuleset::Class& shapingClass) {
  Class htb(rtnl_class_alloc());
  if (!htb) return std::unexpected(std::string("out of memory"));
  rtnl_tc_set_ifindex(TC_CAST(htb.get()), interface);
  rtnl_tc_set_parent(TC_CAST(htb.get()), TC_HANDLE(major, 0));
  rtnl_tc_set_handle(TC_CAST(htb.get()), TC_HANDLE(major, shapingClass.minor));
  if (int error = rtnl_tc_set_kind(TC_CAST(htb.get()), "htb"); error < 0) return std::unexpected(failure("htb", error));
  const auto bytesPerSecond = static_cast<std::uint64_t>(shapingClass.bitsPerSecond / 8);
  rtnl_htb_set_rate64(htb.get(), bytesPerSecond);
  rtnl_htb_set_ceil64(htb.get(), bytesPerSecond);
  // What a class may send per round: the kernel's own choice (a tenth of the rate) is refused
  // as too small or too big outside these bounds.
  rtnl_htb_set_quantum(htb.get(),
                       static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bytesPerSecond / 10, 1514, 200000)));
  if (int error = rtnl_class_add(socket_->handle, htb.get(), NLM_F_CREATE); error < 0) {
    return std::unexpected(failure("adding a class", error));
  }
  return {};
}

ShaperKernel::Result NetlinkShaperKernel::addU32Filter(int interface, std::uint16_t major,
                                                       const ThrottleRuleset::Filter& filter) {
  Cls cls(rtnl_cls_alloc());
  if (!cls) return std::unexpected(std::string("out of memory"));
  rtnl_tc_set_ifindex(TC_CAST(cls.get()), interface);
  rtnl_tc_set_parent(TC_CAST(cls.get()), TC_HANDLE(major, 0));
  if (int error = rtnl_tc_set_kind(TC_CAST(cls.get()), "u32"); error < 0) return std::unexpected(failure("u32", error));
  rtnl_cls_set_prio(cls.get(), filter.priority);
  rtnl_cls_set_protocol(cls.get(), filter.family == ThrottleRuleset::Family::ipv4 ? ETH_P_IP : ETH_P_IPV6);
  if (filter.keys.empty()) {
    rtnl_u32_add_key_uint32(cls.get(), 0, 0, 0, 0);
  } else {
    for (const ThrottleRuleset::Key& key : filter.keys) {
      if (int error = rtnl_u32_add_key_uint32(cls.get(), key.value, key.mask, key.offset, 0); error < 0) {
        return std::unexpected(failure("a filter key", error));
      }
    }
  }
  rtnl_u32_set_classid(cls.get(), TC_HANDLE(major, filter.classMinor));
  rtnl_u32_set_cls_terminal(cls.get());
  if (int error = rtnl_cls_add(socket_->handle, cls.get(), NLM_F_CREATE); error < 0) {
    return std::unexpected(failure("adding a filter", error));
  }
  return {};
}

std::expected<int, std::string> NetlinkShaperKernel::ensureIFB(const std::string& name) {
  rtnl_link* existing = nullptr;
  if (rtnl_link_get_kernel(socket_->handle, 0, name.c_str(), &existing) >= 0 && existing) {
    Link link(existing);
    return rtnl_link_get_ifindex(existing);
  }
  Link link(rtnl_link_alloc());
  if (!link) return std::unexpected(std::string("out of memory"));
  if (int error = rtnl_link_set_type(link.get(), "ifb"); error < 0) return std::unexpected(failure("ifb", error));
  rtnl_link_set_name(link.get(), name.c_str());
  // The classes' queues are as long as the device's: the ifb's own 32 packets would drop
  // arriving bursts that a real interface's queue holds.
  rtnl_link_set_txqlen(link.get(), 1000);
  rtnl_link_set_flags(link.get(), IFF_UP);
  if (int error = rtnl_link_add(socket_->handle, link.get(), NLM_F_CREATE | NLM_F_EXCL); error < 0) {
    return std::unexpected(failure("adding the ifb device", error));
  }
  rtnl_link* made = nullptr;
  if (int error = rtnl_link_get_kernel(socket_->handle, 0, name.c_str(), &made); error < 0 || !made) {
    return std::unexpected(failure("finding the ifb device", error < 0 ? error : -NLE_OBJ_NOTFOUND));
  }
  Link madeLink(made);
  return rtnl_link_get_ifindex(made);
}

ShaperKernel::Result NetlinkShaperKernel::deleteLink(const std::string& name) {
  Link link(rtnl_link_alloc());
  if (!link) return std::unexpected(std::string("out of memory"));
  rtnl_link_set_name(link.get(), name.c_str());
  if (int error = rtnl_link_delete(socket_->handle, link.get()); error < 0) {
    return std::unexpected(failure("removing the device", error));
  }
  return {};
}

ShaperKernel::Result NetlinkShaperKernel::addIngressRedirect(int interface, int ifb, std::uint16_t priority) {
  nl_cache* raw = nullptr;
  if (int error = rtnl_qdisc_alloc_cache(socket_->handle, &raw); error < 0) {
    return std::unexpected(failure("listing the qdiscs", error));
  }
  Cache cache(raw);
  Qdisc ingress(rtnl_qdisc_get_by_parent(raw, interface, TC_H_INGRESS));
  std::string kind = "ingress";
  if (ingress) {
    const char* found = rtnl_tc_get_kind(TC_CAST(ingress.get()));
    kind = found ? found : "";
  } else {
    Qdisc made(rtnl_qdisc_alloc());
    if (!made) return std::unexpected(std::string("out of memory"));
    rtnl_tc_set_ifindex(TC_CAST(made.get()), interface);
    rtnl_tc_set_parent(TC_CAST(made.get()), TC_H_INGRESS);
    rtnl_tc_set_handle(TC_CAST(made.get()), TC_HANDLE(0xffff, 0));
    if (int error = rtnl_tc_set_kind(TC_CAST(made.get()), "ingress"); error < 0) {
      return std::unexpected(failure("ingress", error));
    }
    if (int error = rtnl_qdisc_add(socket_->handle, made.get(), NLM_F_CREATE); error < 0) {
      return std::unexpected(failure("adding the ingress qdisc", error));
    }
  }

  Cls cls(rtnl_cls_alloc());
  if (!cls) return std::unexpected(std::string("out of memory"));
  rtnl_tc_set_ifindex(TC_CAST(cls.get()), interface);
  rtnl_tc_set_parent(TC_CAST(cls.get()), ingressFilterParent(kind));
  if (int error = rtnl_tc_set_kind(TC_CAST(cls.get()), "u32"); error < 0) return std::unexpected(failure("u32", error));
  rtnl_cls_set_prio(cls.get(), priority);
  rtnl_cls_set_protocol(cls.get(), ETH_P_ALL);
  rtnl_u32_add_key_uint32(cls.get(), 0, 0, 0, 0);
  Act act(rtnl_act_alloc());
  if (!act) return std::unexpected(std::string("out of memory"));
  if (int error = rtnl_tc_set_kind(TC_CAST(act.get()), "mirred"); error < 0) {
    return std::unexpected(failure("mirred", error));
  }
  rtnl_mirred_set_action(act.get(), TCA_EGRESS_REDIR);
  rtnl_mirred_set_policy(act.get(), TC_ACT_STOLEN);
  rtnl_mirred_set_ifindex(act.get(), static_cast<std::uint32_t>(ifb));
  if (int error = rtnl_u32_add_action(cls.get(), act.get()); error < 0)
    return std::unexpected(failure("mirred", error));
  rtnl_u32_set_cls_terminal(cls.get());
  if (int error = rtnl_cls_add(socket_->handle, cls.get(), NLM_F_CREATE); error < 0) {
    return std::unexpected(failure("adding the ingress redirect", error));
  }
  return {};
}

ShaperKernel::Result NetlinkShaperKernel::removeIngressRedirect(int interface, std::uint16_t priority) {
  nl_cache* rawQdiscs = nullptr;
  if (int error = rtnl_qdisc_alloc_cache(socket_->handle, &rawQdiscs); error < 0) {
    return std::unexpected(failure("listing the qdiscs", error));
  }
  Cache qdiscs(rawQdiscs);
  Qdisc ingress(rtnl_qdisc_get_by_parent(rawQdiscs, interface, TC_H_INGRESS));
  if (!ingress) return {};
  const char* foundKind = rtnl_tc_get_kind(TC_CAST(ingress.get()));
  const std::string kind = foundKind ? foundKind : "";
  const std::uint32_t parent = ingressFilterParent(kind);

  nl_cache* rawFilters = nullptr;
  if (int error = rtnl_cls_alloc_cache(socket_->handle, interface, parent, &rawFilters); error < 0) {
    return std::unexpected(failure("listing the ingress filters", error));
  }
  Cache filters(rawFilters);
  bool ours = false;
  bool others = false;
  for (nl_object* object = nl_cache_get_first(rawFilters); object; object = nl_cache_get_next(object)) {
    (rtnl_cls_get_prio(reinterpret_cast<rtnl_cls*>(object)) == priority ? ours : others) = true;
  }
  if (!ours) return {};

  Cls cls(rtnl_cls_alloc());
  if (!cls) return std::unexpected(std::string("out of memory"));
  rtnl_tc_set_ifindex(TC_CAST(cls.get()), interface);
  rtnl_tc_set_parent(TC_CAST(cls.get()), parent);
  rtnl_cls_set_prio(cls.get(), priority);
  if (int error = rtnl_cls_delete(socket_->handle, cls.get(), 0); error < 0) {
    return std::unexpected(failure("removing the ingress redirect", error));
  }
  // The plain ingress qdisc is the shaper's to remove once its filter was the last; a clsact
  // qdisc is never one the shaper made.
  if (!others && kind == "ingress") {
    Qdisc qdisc(rtnl_qdisc_alloc());
    if (!qdisc) return std::unexpected(std::string("out of memory"));
    rtnl_tc_set_ifindex(TC_CAST(qdisc.get()), interface);
    rtnl_tc_set_parent(TC_CAST(qdisc.get()), TC_H_INGRESS);
    if (int error = rtnl_qdisc_delete(socket_->handle, qdisc.get()); error < 0) {
      return std::unexpected(failure("removing the ingress qdisc", error));
    }
  }
  return {};
}

}  // namespace corvane
