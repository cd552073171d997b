#include "corvane/platform/netfilter/InboundPortBlocks.hpp"

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "NftRuleset.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

const Logger& log() {
  static const Logger logger("quillot.corvane.filter", "inbound");
  return logger;
}

// The set's elements as of `now`: a block whose end has come is no element at all.
std::vector<nft::InboundSetElement> elementsAt(const std::vector<InboundPortBlock>& blocks, Date now) {
  std::vector<nft::InboundSetElement> elements;
  std::set<std::pair<std::uint8_t, std::uint16_t>> decided;
  for (const InboundPortBlock& block : blocks) {
    if (block.port == 0) continue;
    // Only the first block of a transport and port counts, as in the filter's own check: an
    // ended first block opens the port whatever follows it.
    if (!decided.emplace(block.protocol, block.port).second) continue;
    nft::InboundSetElement element{block.protocol, block.port, std::nullopt};
    if (block.until) {
      const double left = *block.until - now;
      if (!(left > 0)) continue;
      // Rounded up, so the port never opens before the end the user chose.
      element.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(left, 3.2e9) * 1000)));
    }
    elements.push_back(element);
  }
  return elements;
}

}  // namespace

bool InboundPortBlocks::set(std::vector<InboundPortBlock> blocks) {
  const std::lock_guard lock(mutex_);
  blocks_ = std::move(blocks);
  return sendLocked();
}

std::vector<InboundPortBlock> InboundPortBlocks::blocks() const {
  const std::lock_guard lock(mutex_);
  return blocks_;
}

bool InboundPortBlocks::attach(std::string table, LinuxNetfilterKernel::TableLayout layout) {
  const std::lock_guard lock(mutex_);
  table_ = std::move(table);
  layout_ = layout;
  return sendLocked();
}

void InboundPortBlocks::detach() {
  const std::lock_guard lock(mutex_);
  table_.clear();
  layout_ = LinuxNetfilterKernel::TableLayout::none;
}

bool InboundPortBlocks::sendLocked() {
  if (layout_ == LinuxNetfilterKernel::TableLayout::none) return true;
  const std::vector<nft::InboundSetElement> elements = elementsAt(blocks_, Date::now());
  if (auto sent = nft::replaceInboundBlocks(table_, layout_, elements); !sent) {
    log().error(std::string("The kernel refused the inbound port blocks (") + std::strerror(sent.error()) +
                "); the filter's queue still refuses those connections.");
    return false;
  }
  log().info("inbound port blocks in the kernel: " + std::to_string(elements.size()));
  return true;
}

}  // namespace corvane
