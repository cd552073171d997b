#pragma once
// The module centres as the filter link sees them: the state the link pushes to the filter after
// each registration (the tracker list, the blocklist index, the inbound port blocks) and the events
// it hands on (flows, DNS answers). The filter link owns this interface so that it needs nothing of
// the modules area; the module manager implements it. A QObject, so the link can hold it weakly.
// Main thread.

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {

class LinkedModules : public QObject {
  Q_OBJECT

 public:
  // How the modules reach the filter; the filter client installs them.
  struct Senders {
    std::function<void(const std::vector<std::string>& domains)> tracker;
    std::function<void(const std::filesystem::path& file, const std::string& sha256, std::int64_t hashCount)> index;
    std::function<void(const std::vector<InboundBlockList::Entry>& entries)> inbound;
  };

  explicit LinkedModules(QObject* parent = nullptr) : QObject(parent) {}

  // Replaces the senders the modules use.
  virtual void installSenders(Senders senders) = 0;
  // Sends the blocklist's merged index (or asks for a rebuild) and the tracker list again.
  virtual void resendBlocklist() = 0;
  // The inbound port blocks, resent to the filter after each registration.
  virtual const InboundBlockList& inboundBlocks() const = 0;
  // A flow the filter reported.
  virtual void observeFlow(const FlowEvent& flow) = 0;
  // A DNS answer the filter reported.
  virtual void recordDNSActivity(const DNSActivity& activity) = 0;
};

}  // namespace corvane
