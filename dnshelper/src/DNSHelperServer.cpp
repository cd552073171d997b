#include "corvane/dnshelper/DNSHelperServer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"

namespace corvane {
namespace {

constexpr const char* malformedHosts = "Malformed hosts request.";

// The one sentence the application shows where the helper's failures go.
std::string hostsRefusal(const CheckedIpcService::Refusal& refusal) {
  return refusal.unavailable
             ? "The hosts file was not changed: it names hosts for every user of this computer, and the system "
               "could not ask for the owner's authorization."
             : "The hosts file was not changed: it names hosts for every user of this computer, and the change "
               "was not authorized.";
}

// The resolvers answer every user's lookups, and the filter names every user's flows by what they
// answer: a change of them weakens protection as a change of the hosts file does.
std::string resolverRefusal(const CheckedIpcService::Refusal& refusal) {
  return refusal.unavailable
             ? "The DNS servers were not changed: they answer for every user of this computer, and the system "
               "could not ask for the owner's authorization."
             : "The DNS servers were not changed: they answer for every user of this computer, and the change "
               "was not authorized.";
}

DNSHelperReply replyOf(const HostsStore::Result& result) {
  if (!result) return DNSHelperReply::failure(result.error());
  return {true, std::nullopt, *result};
}

}  // namespace

std::shared_ptr<DNSHelperServer> DNSHelperServer::create(Options options) {
  if (!options.hosts || !options.resolver || !options.strand)
    throw std::invalid_argument("DNSHelperServer needs a hosts store, a resolver service and a strand.");
  if (!options.now) options.now = [] { return Date::now(); };
  auto server = std::shared_ptr<DNSHelperServer>(new DNSHelperServer(std::move(options)));
  server->ipc_ = CheckedIpcService::createFor(
      server, server->options_, "quillot.corvane.dnshelper.ipc", "quillot.corvane.dnshelper",
      [](const CodeIdentity& code) {
        return code.signingIdentifier == "quillot.corvane" && code.teamIdentifier == "QJ2HV6TW3Z";
      },
      &DNSHelperServer::serve);
  return server;
}

DNSHelperServer::DNSHelperServer(Options options) : options_(std::move(options)) {}

DNSHelperServer::~DNSHelperServer() { stop(); }

std::expected<void, IpcError> DNSHelperServer::start() { return ipc_->start(); }

void DNSHelperServer::stop() {
  if (ipc_) ipc_->stop();
}

void DNSHelperServer::broadcast(const WatchdogStatus& status) {
  std::vector<IpcConnectionPtr> open;
  {
    std::lock_guard guard(lock_);
    std::erase_if(clients_, [&](const std::weak_ptr<IpcConnection>& weak) {
      IpcConnectionPtr client = weak.lock();
      if (!client || !client->isOpen()) return true;
      open.push_back(std::move(client));
      return false;
    });
  }
  const json::Value event{{"event", watchdogChangedEvent},
                          {"args", json::Value::array({json::to(status, json::DateForm::referenceSeconds)})}};
  // A client that stopped reading misses the event; it asks for the status when it reads again.
  for (const IpcConnectionPtr& client : open) client->send(event);
}

void DNSHelperServer::serve(const IpcConnectionPtr& connection, const json::Value& frame) {
  // A change waits behind the connection's change that waits for its authorization, so the last
  // one sent is the one that holds; reads are answered meanwhile.
  const auto method = frame.is_object() ? frame.find("method") : frame.end();
  const std::string selector = method != frame.end() && method->is_string() ? method->get<std::string>() : "";
  const bool change = selector == "applyHosts:withReply:" ||
                      selector == "restoreHostsBackup:expectedDigest:withReply:" ||
                      selector == "applyResolver:withReply:" || selector == "restoreOriginalDNSWithReply:";
  if (!change) {
    serveInOrder(connection, frame);
    return;
  }
  std::weak_ptr<DNSHelperServer> weak = weak_from_this();
  ipc_->inOrder(connection, [weak, connection, frame] {
    if (auto self = weak.lock()) self->serveInOrder(connection, frame);
  });
}

void DNSHelperServer::serveInOrder(const IpcConnectionPtr& connection, const json::Value& frame) {
  if (!frame.is_object()) return;
  const auto id = frame.find("id");
  const auto method = frame.find("method");
  if (id == frame.end() || !id->is_number_integer() || method == frame.end() || !method->is_string()) return;
  const std::int64_t requestID = id->get<std::int64_t>();
  auto answer = [connection, requestID](json::Value reply) {
    CheckedIpcService::answer(*connection, requestID, std::move(reply));
  };
  {
    std::lock_guard guard(lock_);
    const bool known = std::any_of(clients_.begin(), clients_.end(),
                                   [&](const std::weak_ptr<IpcConnection>& weak) { return weak.lock() == connection; });
    if (!known) clients_.push_back(connection);
  }
  const std::string selector = method->get<std::string>();
  const json::Value args =
      frame.contains("args") && frame["args"].is_array() ? frame["args"] : json::Value(json::Value::array());
  HostsStore* hosts = options_.hosts;
  DNSHelperService* resolver = options_.resolver;
  const std::function<Date()> now = options_.now;
  if (selector == "helloWithReply:") {
    answer(1);
  } else if (selector == "applyHosts:withReply:") {
    json::Result<HostsChangeRequest> request = args.size() == 1
                                                   ? json::from<HostsChangeRequest>(args[0])
                                                   : json::Result<HostsChangeRequest>(std::unexpected(json::Error{}));
    if (!request) {
      answer(json::to(DNSHelperReply::failure(malformedHosts)));
      return;
    }
    const WorkStrand strand = options_.strand;
    ipc_->authorize(connection, helperWeakeningAction,
                    [log = log_, strand, hosts, resolver, now, answer,
                     request = std::move(*request)](std::optional<CheckedIpcService::Refusal> refused) {
                      if (refused) {
                        log.notice("hosts change refused: " + escapedForLog(refused->reason));
                        answer(json::to(DNSHelperReply::failure(hostsRefusal(*refused))));
                        return;
                      }
                      strand([hosts, resolver, now, answer, request] {
                        const HostsStore::Result written = hosts->apply(request, now());
                        if (written) resolver->hostsWritten(request.managed.size(), request.userEdits.size());
                        answer(json::to(replyOf(written)));
                      });
                    });
  } else if (selector == "listHostsBackupsWithReply:") {
    options_.strand(
        [hosts, answer] { answer(json::writeRecords(hosts->listBackups(), json::DateForm::referenceSeconds)); });
  } else if (selector == "restoreHostsBackup:expectedDigest:withReply:") {
    if (args.size() != 2 || !args[0].is_string() || !args[1].is_string()) {
      answer(json::to(DNSHelperReply::failure("That is not a Corvane hosts backup.")));
      return;
    }
    const WorkStrand strand = options_.strand;
    ipc_->authorize(connection, helperWeakeningAction,
                    [log = log_, strand, hosts, resolver, now, answer, name = args[0].get<std::string>(),
                     digest = args[1].get<std::string>()](std::optional<CheckedIpcService::Refusal> refused) {
                      if (refused) {
                        log.notice("hosts backup restore refused: " + escapedForLog(refused->reason));
                        answer(json::to(DNSHelperReply::failure(hostsRefusal(*refused))));
                        return;
                      }
                      strand([hosts, resolver, now, answer, name, digest] {
                        const HostsStore::Result restored = hosts->restore(name, digest, now());
                        if (restored) resolver->hostsRestored(name);
                        answer(json::to(replyOf(restored)));
                      });
                    });
  } else if (selector == "applyResolver:withReply:") {
    json::Result<DNSApplyRequest> request = args.size() == 1
                                                ? json::from<DNSApplyRequest>(args[0])
                                                : json::Result<DNSApplyRequest>(std::unexpected(json::Error{}));
    if (!request) {
      answer(json::to(DNSHelperReply::failure(std::string(resolver_messages::malformedRequest))));
      return;
    }
    const WorkStrand strand = options_.strand;
    ipc_->authorize(connection, helperWeakeningAction,
                    [log = log_, strand, resolver, answer,
                     request = std::move(*request)](std::optional<CheckedIpcService::Refusal> refused) {
                      if (refused) {
                        log.notice("resolver change refused: " + escapedForLog(refused->reason));
                        answer(json::to(DNSHelperReply::failure(resolverRefusal(*refused))));
                        return;
                      }
                      strand([resolver, answer, request] { answer(json::to(resolver->applyResolver(request))); });
                    });
  } else if (selector == "restoreOriginalDNSWithReply:") {
    // The servers put back are whatever a service had before the first change, which the owner's
    // code could have chosen: putting them back is a change like any other.
    const WorkStrand strand = options_.strand;
    ipc_->authorize(connection, helperWeakeningAction,
                    [log = log_, strand, resolver, answer](std::optional<CheckedIpcService::Refusal> refused) {
                      if (refused) {
                        log.notice("resolver restore refused: " + escapedForLog(refused->reason));
                        answer(json::to(DNSHelperReply::failure(resolverRefusal(*refused))));
                        return;
                      }
                      strand([resolver, answer] { answer(json::to(resolver->restoreOriginalDNS())); });
                    });
  } else if (selector == "fetchWatchdogStatusWithReply:") {
    options_.strand([resolver, answer] { answer(json::to(resolver->status())); });
  } else {
    log_.error("unknown request " + escapedForLog(selector) + " answered with nothing");
    answer(nullptr);
  }
}

}  // namespace corvane
