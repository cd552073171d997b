#include <utility>

#include "corvane/platform/netfilter/InboundPortBlocks.hpp"
#include "corvane/platform/systembus/SleepWatch.hpp"

namespace corvane {

std::unique_ptr<SleepWatch> endInboundBlocksAtResume(std::weak_ptr<InboundPortBlocks> blocks, std::string address) {
  return std::make_unique<SleepWatch>(
      [blocks = std::move(blocks)](bool sleeping) {
        if (sleeping) return;
        if (const InboundPortBlocksPtr held = blocks.lock()) held->endDue();
      },
      std::move(address));
}

}  // namespace corvane
