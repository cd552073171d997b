#include "corvane/platform/netfilter/InboundPortBlocks.hpp"

#include <cmath>
#include <cstring>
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
  for (const InboundPortBlock& block : blocks) {
    if (block.port == 0) continue;
    nft::InboundSetElement element{block.protocol, block.port, std::nullopt};
    if (block.until) {
      const double left = *block.until - now;
      if (!(left > 0)) continue;
      // Rounded up, so the port never opens before the end the user chose.
      element.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(left, 3.2e9) * 1000)));
    }
    // One element per key: a later block of the same transport and port is the one that holds.
    std::erase_if(elements, [&](const nft::InboundSetElement& e) {
      return e.protocol == element.protocol && e.port == element.port;
    });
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
