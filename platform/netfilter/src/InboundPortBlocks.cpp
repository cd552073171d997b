#include "corvane/platform/netfilter/InboundPortBlocks.hpp"

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "NftRuleset.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/netfilter/BootClockTimer.hpp"

namespace corvane {
namespace {

const Logger& log() {
  static const Logger logger("quillot.corvane.filter", "inbound");
  return logger;
}

// The boot-clock moment `until` stands for, seen at wall time `now` and boot time `boot`; rounded
// up, so the port never opens before the end the user chose. Far ends are held at a century.
std::chrono::nanoseconds bootEndOf(Date until, Date now, std::chrono::nanoseconds boot) {
  const double left = std::min(until - now, 3.2e9);
  return boot + std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(std::max(left, 0.0) * 1e9)));
}

}  // namespace

InboundPortBlocks::InboundPortBlocks() : clock_(std::make_shared<SystemClock>()) {
  timer_ = std::make_unique<BootClockTimer>([this] { endDue(); });
  wakeAt_ = [this](std::optional<std::chrono::nanoseconds> at) { timer_->wakeAt(at); };
}

InboundPortBlocks::InboundPortBlocks(ClockPtr clock, WakeAt wakeAt)
    : clock_(std::move(clock)), wakeAt_(std::move(wakeAt)) {}

InboundPortBlocks::~InboundPortBlocks() = default;

bool InboundPortBlocks::set(std::vector<InboundPortBlock> blocks) {
  const std::lock_guard lock(mutex_);
  blocks_ = std::move(blocks);
  const Date now = clock_->now();
  const std::chrono::nanoseconds boot = clock_->continuous();
  held_.clear();
  std::set<std::pair<std::uint8_t, std::uint16_t>> decided;
  for (const InboundPortBlock& block : blocks_) {
    if (block.port == 0) continue;
    // Only the first block of a transport and port counts, as in the filter's own check: an
    // ended first block opens the port whatever follows it.
    if (!decided.emplace(block.protocol, block.port).second) continue;
    if (block.until && !(*block.until > now)) continue;
    held_.push_back(Held{block, block.until ? std::optional(bootEndOf(*block.until, now, boot)) : std::nullopt});
  }
  reckonLocked();
  return sendLocked();
}

std::vector<InboundPortBlock> InboundPortBlocks::blocks() const {
  const std::lock_guard lock(mutex_);
  return blocks_;
}

std::vector<InboundPortBlock> InboundPortBlocks::inForce() const {
  const std::lock_guard lock(mutex_);
  return inForce_;
}

bool InboundPortBlocks::endDue() {
  const std::lock_guard lock(mutex_);
  const std::vector<InboundPortBlock> before = inForce_;
  reckonLocked();
  if (inForce_ == before) return true;
  return sendLocked();
}

bool InboundPortBlocks::attach(std::string table, LinuxNetfilterKernel::TableLayout layout) {
  const std::lock_guard lock(mutex_);
  table_ = std::move(table);
  layout_ = layout;
  reckonLocked();
  return sendLocked();
}

void InboundPortBlocks::detach() {
  const std::lock_guard lock(mutex_);
  table_.clear();
  layout_ = LinuxNetfilterKernel::TableLayout::none;
}

// Drops the held blocks that have ended, by either clock, and sets the timer to the next end.
void InboundPortBlocks::reckonLocked() {
  const Date now = clock_->now();
  const std::chrono::nanoseconds boot = clock_->continuous();
  std::erase_if(
      held_, [&](const Held& held) { return held.bootEnd && (*held.bootEnd <= boot || !(*held.block.until > now)); });
  inForce_.clear();
  std::optional<std::chrono::nanoseconds> next;
  for (const Held& held : held_) {
    inForce_.push_back(held.block);
    if (held.bootEnd && (!next || *held.bootEnd < *next)) next = held.bootEnd;
  }
  if (wakeAt_) wakeAt_(next);
}

bool InboundPortBlocks::sendLocked() {
  if (layout_ == LinuxNetfilterKernel::TableLayout::none) return true;
  std::vector<nft::InboundSetElement> elements;
  elements.reserve(inForce_.size());
  for (const InboundPortBlock& block : inForce_) elements.push_back(nft::InboundSetElement{block.protocol, block.port});
  if (auto sent = nft::replaceInboundBlocks(table_, layout_, elements); !sent) {
    log().error(std::string("The kernel refused the inbound port blocks (") + std::strerror(sent.error()) +
                "); the filter's queue still refuses those connections.");
    return false;
  }
  log().info("inbound port blocks in the kernel: " + std::to_string(elements.size()));
  return true;
}

}  // namespace corvane
