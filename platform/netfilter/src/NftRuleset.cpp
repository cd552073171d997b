#include "NftRuleset.hpp"

#include "NftBatch.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

namespace corvane::nft {
namespace {

using LayoutKind = LinuxNetfilterKernel::TableLayout;

constexpr std::uint16_t inetFamilies[] = {NFPROTO_INET};
constexpr std::uint16_t splitFamilies[] = {NFPROTO_IPV4, NFPROTO_IPV6};
constexpr std::uint16_t everyFamily[] = {NFPROTO_INET, NFPROTO_IPV4, NFPROTO_IPV6};

std::expected<void, int> installLayout(const RulesetOptions& options, std::span<const std::uint16_t> families) {
  Batch batch;
  // Adding before deleting makes the delete succeed whether or not a stale table was there.
  for (const auto family : everyFamily) {
    batch.addTable(family, options.table);
    batch.deleteTable(family, options.table);
  }
  for (const auto family : families) {
    batch.addTable(family, options.table);
    // The regular chain first: the hook chains jump to it.
    batch.addChain(family, options.table, verdictChain, std::nullopt);
    for (const auto& rule : verdictRules(family, options)) batch.addRule(family, rule);
    // The chains a chain goes on to before it.
    batch.addChain(family, options.table, resetChain, std::nullopt);
    for (const auto& rule : resetRules(family, options)) batch.addRule(family, rule);
    batch.addChain(family, options.table, finChain, std::nullopt);
    for (const auto& rule : finRules(family, options)) batch.addRule(family, rule);
    batch.addChain(family, options.table, connectionStepChain, std::nullopt);
    for (const auto& rule : connectionStepRules(family, options)) batch.addRule(family, rule);
    if (options.newFlowsPerSecondPerUid > 0) {
      batch.addDynamicSet(family, options.table, uidRateSet, uidRateSetId, sizeof(std::uint32_t), uidRateSetSize);
    }
    batch.addInboundBlockSet(family, options.table);
    if (options.fastPathMark != 0) {
      batch.addFastPathLeaseSet(family, options.table);
      batch.addFastPathLease(family, options.table, options.fastPathMark, options.fastPathLease);
    }
    batch.addChain(family, options.table, "output",
                   options.hooked ? std::optional<std::uint32_t>(NF_INET_LOCAL_OUT) : std::nullopt);
    batch.addChain(family, options.table, "input",
                   options.hooked ? std::optional<std::uint32_t>(NF_INET_LOCAL_IN) : std::nullopt);
    batch.addRule(family, allowedDataRule(family, options, "output"));
    for (const auto& rule : chainRules(family, options, "output", false)) batch.addRule(family, rule);
    batch.addRule(family, allowedDataRule(family, options, "input"));
    for (const auto& rule : inboundBlockRules(family, options)) batch.addRule(family, rule);
    for (const auto& rule : chainRules(family, options, "input", true)) batch.addRule(family, rule);
  }
  return batch.send();
}

}  // namespace

std::expected<LayoutKind, std::string> install(const RulesetOptions& options) {
  const auto inet = installLayout(options, inetFamilies);
  if (inet) return LayoutKind::inet;
  if (inet.error() == EPERM) {
    return std::unexpected(
        "Installing the filter's nftables tables was refused: the filter needs root "
        "(CAP_NET_ADMIN).");
  }
  const auto split = installLayout(options, splitFamilies);
  if (split) return LayoutKind::ipAndIp6;
  return std::unexpected("The kernel refused the filter's nftables tables (inet: " +
                         std::string(std::strerror(inet.error())) + "; ip and ip6: " + std::strerror(split.error()) +
                         "); it needs nf_tables with conntrack, reject and the xtables NFQUEUE target.");
}

std::expected<void, int> replaceInboundBlocks(const std::string& table, LayoutKind layout,
                                              const std::vector<InboundSetElement>& elements) {
  std::span<const std::uint16_t> families;
  if (layout == LayoutKind::inet) families = inetFamilies;
  if (layout == LayoutKind::ipAndIp6) families = splitFamilies;
  if (families.empty()) return std::unexpected(ENOENT);
  Batch batch;
  for (const auto family : families) {
    batch.flushInboundBlocks(family, table);
    if (!elements.empty()) batch.addInboundBlocks(family, table, elements);
  }
  return batch.send();
}

namespace {

std::span<const std::uint16_t> familiesOf(LayoutKind layout) {
  if (layout == LayoutKind::inet) return inetFamilies;
  if (layout == LayoutKind::ipAndIp6) return splitFamilies;
  return {};
}

}  // namespace

std::expected<void, int> renewFastPathLease(const std::string& table, LayoutKind layout, std::uint32_t mark,
                                            std::chrono::milliseconds lease) {
  const std::span<const std::uint16_t> families = familiesOf(layout);
  if (families.empty()) return std::unexpected(ENOENT);
  // Emptied and filled in one batch: the mark never misses a moment, and the element always has
  // the full lease, whether or not the kernel can refresh an element's timeout in place.
  Batch batch;
  for (const auto family : families) {
    batch.flushSet(family, table, fastPathLeaseSet);
    batch.addFastPathLease(family, table, mark, lease);
  }
  return batch.send();
}

std::expected<void, int> endFastPathLease(const std::string& table, LayoutKind layout) {
  const std::span<const std::uint16_t> families = familiesOf(layout);
  if (families.empty()) return std::unexpected(ENOENT);
  Batch batch;
  for (const auto family : families) batch.flushSet(family, table, fastPathLeaseSet);
  return batch.send();
}

bool remove(const std::string& table) {
  Batch batch;
  for (const auto family : everyFamily) {
    batch.addTable(family, table);
    batch.deleteTable(family, table);
  }
  return batch.send().has_value();
}

}  // namespace corvane::nft
