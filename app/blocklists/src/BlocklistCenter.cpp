#include "corvane/app/blocklists/BlocklistCenter.hpp"

#include <utility>

namespace corvane {

BlocklistCenter::BlocklistCenter(QObject* parent) : QObject(parent) {}

void BlocklistCenter::setMergedIndex(std::optional<MergedBlocklistIndex> index) {
  if (index == mergedIndex_) return;
  mergedIndex_ = std::move(index);
  Q_EMIT mergedIndexChanged();
}

void BlocklistCenter::setTrackerDomains(std::vector<std::string> domains) {
  if (domains == trackerDomains_) return;
  trackerDomains_ = std::move(domains);
  Q_EMIT trackerDomainsChanged();
}

void BlocklistCenter::resendToFilter() {
  // Copies: a sender may change this centre before it returns.
  if (const std::optional<MergedBlocklistIndex> index = mergedIndex_) {
    if (indexSender) indexSender(index->file, index->sha256, index->hashCount);
  } else {
    rebuild();
  }
  if (sender) {
    const std::vector<std::string> domains = trackerDomains_;
    sender(domains);
  }
}

void BlocklistCenter::rebuild() {
  ++rebuildRequests_;
  Q_EMIT rebuildRequested();
}

void BlocklistCenter::setModuleEnabled(bool on) {
  if (on == moduleEnabled_) return;
  moduleEnabled_ = on;
  rebuild();
}

void BlocklistCenter::moduleInstalled() {
  ++installs_;
  moduleEnabled_ = true;
  rebuild();
}

}  // namespace corvane
