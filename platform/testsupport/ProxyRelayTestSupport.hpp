#pragma once
// What the connection relay's tests share: certificate authorities of their own in temp folders,
// a program's TLS client kept in memory (MemoryTLSClient.hpp), and services that keep what the
// relay hands them.

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "InspectorTestAuthority.hpp"
#include "MemoryTLSClient.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/filter/inspector/relay/ProxyRelay.hpp"
#include "corvane/platform/X509Certificate.hpp"

namespace corvane::testing {

// Services that keep what the relay hands them; safe to use from the relay's thread and the test's.
class RecordingRelayServices final : public ProxyRelayServices {
 public:
  using Factory = std::function<NetworkConnectionPtr(asio::any_io_executor, const std::string& host, std::uint16_t port,
                                                     const std::optional<std::string>& serverName)>;
  using Leaf = std::function<std::expected<TLSIdentity, CertificateError>(const std::string&)>;

  RecordingRelayServices(Factory factory, Leaf leaf, std::int64_t budgetLimit = InspectorCaptureBudget::defaultLimit)
      : factory_(std::move(factory)), leaf_(std::move(leaf)), budget_(budgetLimit) {}

  void record(const InspectorSession& session) override { record(std::vector<InspectorSession>{session}); }
  void record(std::vector<InspectorSession> sessions) override {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(sessions));
  }
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override {
    std::lock_guard lock(mutex_);
    registered_.push_back(entry);
    registry_.registerEntry(std::move(entry));
  }
  void unregister(const Uuid& id) override {
    std::lock_guard lock(mutex_);
    registry_.unregister(id);
  }
  NetworkConnectionPtr connection(const asio::any_io_executor&, const std::string&, std::uint16_t) override {
    return nullptr;
  }
  NetworkConnectionPtr upstreamConnection(asio::any_io_executor queue, const std::string& host, std::uint16_t port,
                                          const std::optional<std::string>& serverName) override {
    {
      std::lock_guard lock(mutex_);
      upstreams_.push_back(host + ":" + std::to_string(port) + (serverName ? " tls " + *serverName : ""));
    }
    return factory_(std::move(queue), host, port, serverName);
  }
  std::expected<TLSIdentity, CertificateError> leafIdentity(std::string_view host) override {
    return leaf_ ? leaf_(std::string(host)) : std::unexpected(CertificateError::keyNotFound());
  }
  void notePinning(PinningSignal signal, const AppIdentity& app, std::string_view host) override {
    std::lock_guard lock(mutex_);
    pinning_.record(signal, app, host, Date::now());
    pinningSignals_.push_back(signal);
  }
  PinningTracker pinningTracker() const override {
    std::lock_guard lock(mutex_);
    return pinning_;
  }
  CAStatus caStatus(Date) const override { return CAStatus{caState_, {}, {}, {}, {}}; }
  std::vector<InspectorRule> inspectorRules() override {
    std::lock_guard lock(mutex_);
    return rules_;
  }
  InspectorCaptureBudget& captureBudget() override { return budget_; }
  RuleRelayHandOffPtr ruleRelays() override { return handOff_; }

  void setCAState(CAStatus::State state) { caState_ = state; }
  void setRules(std::vector<InspectorRule> rules) { rules_ = std::move(rules); }
  void setHandOff(RuleRelayHandOffPtr handOff) { handOff_ = std::move(handOff); }

  // Every session as recorded, in order.
  std::vector<InspectorSession> sessions() const {
    std::lock_guard lock(mutex_);
    std::vector<InspectorSession> all;
    for (const auto& batch : batches_) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }
  std::vector<std::vector<InspectorSession>> batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  // The newest copy of each session, in first-recorded order.
  std::vector<InspectorSession> latest() const { return mergeSessions(sessions(), {}); }
  std::vector<std::string> upstreams() const {
    std::lock_guard lock(mutex_);
    return upstreams_;
  }
  std::vector<ProxiedFlowRegistry::Entry> registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  std::size_t liveEntries() const {
    std::lock_guard lock(mutex_);
    return registry_.entries.size();
  }
  std::vector<PinningSignal> pinningSignals() const {
    std::lock_guard lock(mutex_);
    return pinningSignals_;
  }

 private:
  mutable std::mutex mutex_;
  Factory factory_;
  Leaf leaf_;
  InspectorCaptureBudget budget_;
  CAStatus::State caState_ = CAStatus::State::ready;
  std::vector<InspectorRule> rules_;
  RuleRelayHandOffPtr handOff_;
  std::vector<std::vector<InspectorSession>> batches_;
  std::vector<ProxiedFlowRegistry::Entry> registered_;
  ProxiedFlowRegistry registry_;
  std::vector<std::string> upstreams_;
  PinningTracker pinning_;
  std::vector<PinningSignal> pinningSignals_;
};

}  // namespace corvane::testing
