#include "corvane/throttlehelper/PacketShaper.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane {
namespace {

constexpr std::uint16_t major = ThrottleRuleset::qdiscMajor;

bool isOurs(const ShaperQdisc& qdisc) { return qdisc.kind == "htb" && (qdisc.handle >> 16) == major; }

// The interfaces a plan shapes, or why there are none.
std::expected<std::vector<ShaperInterface>, std::string> shapedInterfaces(ShaperKernel& kernel,
                                                                          const ThrottlePlan& plan) {
  auto all = kernel.interfaces();
  if (!all) return std::unexpected(all.error());
  std::vector<ShaperInterface> shaped;
  for (const ShaperInterface& interface : *all) {
    if (interface.ifb && interface.name == PacketShaper::ifbName) continue;
    // Another program's ifb already feeds from some interface: shaping it again would shape twice.
    if (interface.ifb && !plan.interface) continue;
    if (plan.interface ? interface.name == *plan.interface : !interface.loopback) shaped.push_back(interface);
  }
  if (shaped.empty()) {
    return std::unexpected(plan.interface ? "the interface " + escapedForLog(*plan.interface) + " does not exist"
                                          : std::string("there is no interface but loopback"));
  }
  return shaped;
}

// The classes and filters of one direction on one qdisc that the shaper has just made.
ShaperKernel::Result addClassesAndFilters(ShaperKernel& kernel, int interface, const ThrottleRuleset& ruleset,
                                          ThrottleRuleset::Direction direction, bool& filtersFailed) {
  for (const ThrottleRuleset::Class& shapingClass : ruleset.classes) {
    if (auto added = kernel.addHTBClass(interface, major, shapingClass); !added) return added;
  }
  for (const ThrottleRuleset::Filter& filter : ruleset.filters) {
    if (filter.direction != direction) continue;
    if (auto added = kernel.addU32Filter(interface, major, filter); !added) {
      filtersFailed = true;
      return added;
    }
  }
  return {};
}

}  // namespace

PacketShaper::PacketShaper(ShaperKernelPtr kernel) : kernel_(std::move(kernel)) {
  if (!kernel_) throw std::invalid_argument("PacketShaper needs a kernel interface.");
}

ThrottleHelperReply PacketShaper::fail(std::string_view message, const std::string& why) {
  log_.error(std::string(message) + " " + why);
  teardown();
  return ThrottleHelperReply::failure(std::string(message));
}

ThrottleHelperReply PacketShaper::apply(const ThrottlePlan& plan) {
  const std::expected<ThrottleRuleset, std::string> ruleset = ThrottleRuleset::make(plan);
  if (!ruleset) return fail(throttle_messages::rulesFailed, ruleset.error());
  if (ruleset->empty) {
    teardown();
    return ThrottleHelperReply::success(ThrottlePlan::empty());
  }
  auto interfaces = shapedInterfaces(*kernel_, plan);
  if (!interfaces) return fail(throttle_messages::classFailed, interfaces.error());

  // Checked on every interface before anything changes, so a refusal leaves the machine as it was.
  for (const ShaperInterface& interface : *interfaces) {
    auto root = kernel_->rootQdisc(interface.index);
    if (!root) return fail(throttle_messages::classFailed, root.error());
    if (*root && (*root)->handle != 0 && !isOurs(**root)) {
      log_.error("the root qdisc " + (*root)->kind + " of " + escapedForLog(interface.name) +
                 " is another program's; it is left alone");
      return ThrottleHelperReply::failure(std::string(throttle_messages::foreignQdisc));
    }
  }

  // A new plan replaces the old one whole: a fresh root drops the old classes and filters.
  teardown();
  bool filtersFailed = false;
  for (const ShaperInterface& interface : *interfaces) {
    if (auto made = kernel_->replaceRootHTB(interface.index, major, ruleset->defaultClass); !made) {
      return fail(throttle_messages::classFailed, escapedForLog(interface.name) + ": " + made.error());
    }
    if (auto added = addClassesAndFilters(*kernel_, interface.index, *ruleset, ThrottleRuleset::Direction::leaving,
                                          filtersFailed);
        !added) {
      return fail(filtersFailed ? throttle_messages::rulesFailed : throttle_messages::classFailed,
                  escapedForLog(interface.name) + ": " + added.error());
    }
  }

  const std::expected<int, std::string> ifb = kernel_->ensureIFB(ifbName);
  if (!ifb) return fail(throttle_messages::classFailed, std::string(ifbName) + ": " + ifb.error());
  if (auto made = kernel_->replaceRootHTB(*ifb, major, ruleset->defaultClass); !made) {
    return fail(throttle_messages::classFailed, std::string(ifbName) + ": " + made.error());
  }
  if (auto added = addClassesAndFilters(*kernel_, *ifb, *ruleset, ThrottleRuleset::Direction::arriving, filtersFailed);
      !added) {
    return fail(filtersFailed ? throttle_messages::rulesFailed : throttle_messages::classFailed,
                std::string(ifbName) + ": " + added.error());
  }
  for (const ShaperInterface& interface : *interfaces) {
    if (auto redirected = kernel_->addIngressRedirect(interface.index, *ifb, ThrottleRuleset::redirectPriority);
        !redirected) {
      return fail(throttle_messages::rulesFailed, escapedForLog(interface.name) + ": " + redirected.error());
    }
  }
  log_.info("shaping applied, " + std::to_string(ruleset->classes.size()) + " pipes");
  return ThrottleHelperReply::success(plan);
}

void PacketShaper::teardown() {
  // Every interface, not only the plan's: an earlier plan (or an earlier run) may have named another.
  if (auto interfaces = kernel_->interfaces()) {
    for (const ShaperInterface& interface : *interfaces) {
      if (interface.ifb && interface.name == ifbName) continue;
      (void)kernel_->removeIngressRedirect(interface.index, ThrottleRuleset::redirectPriority);
      if (auto root = kernel_->rootQdisc(interface.index); root && *root && isOurs(**root)) {
        (void)kernel_->deleteRootQdisc(interface.index);
      }
    }
    for (const ShaperInterface& interface : *interfaces) {
      if (interface.ifb && interface.name == ifbName) (void)kernel_->deleteLink(ifbName);
    }
  }
  log_.info("shaping torn down, network open");
}

}  // namespace corvane
