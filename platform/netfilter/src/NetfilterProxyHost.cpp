#include "corvane/platform/netfilter/NetfilterProxyHost.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <ifaddrs.h>

#include <array>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <mutex>
#include <stdexcept>

#include "ConntrackTable.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/OriginalDestination.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {

namespace {

// A declined flow, carried as the system would carry it: both directions copied one chunk at a
// time, each end of stream passed on as a half-close, and any error ending both.
class PassThrough : public std::enable_shared_from_this<PassThrough> {
 public:
  PassThrough(asio::ip::tcp::socket program, asio::ip::tcp::socket server, std::shared_ptr<void> held)
      : program_(std::move(program)), server_(std::move(server)), held_(std::move(held)) {}

  void start() {
    copy(program_, server_, up_);
    copy(server_, program_, down_);
  }

 private:
  struct Direction {
    std::array<std::uint8_t, 65536> buffer;
    bool ended = false;
  };

  void copy(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to, Direction& direction) {
    from.async_read_some(asio::buffer(direction.buffer), [self = shared_from_this(), &from, &to, &direction](
                                                             const std::error_code& error, std::size_t length) {
      if (error == asio::error::eof) {
        std::error_code ignored;
        to.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        direction.ended = true;
        if (self->up_.ended && self->down_.ended) self->close();
        return;
      }
      if (error) return self->close();
      asio::async_write(to, asio::buffer(direction.buffer.data(), length),
                        [self, &from, &to, &direction](const std::error_code& writeError, std::size_t) {
                          if (writeError) return self->close();
                          self->copy(from, to, direction);
                        });
    });
  }

  void close() {
    std::error_code ignored;
    program_.close(ignored);
    server_.close(ignored);
  }

  asio::ip::tcp::socket program_;
  asio::ip::tcp::socket server_;
  // The connection's place in the host's count, given back with this object.
  std::shared_ptr<void> held_;
  Direction up_;
  Direction down_;
};

std::array<std::uint8_t, 16> addressBytes(const asio::ip::address& address) {
  std::array<std::uint8_t, 16> bytes{};
  if (address.is_v4()) {
    const auto v4 = address.to_v4().to_bytes();
    std::copy(v4.begin(), v4.end(), bytes.begin());
  } else {
    bytes = address.to_v6().to_bytes();
  }
  return bytes;
}

// An IPv4 peer of a dual-stack listener in its own form, as the socket tables and conntrack name it.
asio::ip::address unmapped(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

const Logger& proxyLog() {
  static const Logger log("quillot.corvane.filter", "proxy");
  return log;
}

// One line per kind of refusal in any ten seconds, with the count of those left out, so a flood
// of connections cannot flood the log.
class RefusalLog {
 public:
  enum Kind { ownListener, totalCap, uidCap, kinds };

  // `now` is the host's monotonic time.
  void write(Kind kind, const std::string& line, std::chrono::nanoseconds now) {
    std::lock_guard guard(mutex_);
    Slot& slot = slots_[kind];
    if (slot.written && now - slot.last < std::chrono::seconds(10)) {
      ++slot.unwritten;
      return;
    }
    std::string text = line;
    if (slot.unwritten > 0) text += " (" + std::to_string(slot.unwritten) + " more like it were not logged)";
    slot = {true, now, 0};
    proxyLog().error(text);
  }

 private:
  struct Slot {
    bool written = false;
    std::chrono::nanoseconds last{};
    std::uint64_t unwritten = 0;
  };
  std::mutex mutex_;
  std::array<Slot, kinds> slots_{};
};

RefusalLog& refusals() {
  static RefusalLog log;
  return log;
}

// Whether `address` is one of this machine's (this namespace's) own addresses.
bool isLocalAddress(const asio::ip::address& address) {
  if (address.is_loopback() || address.is_unspecified()) return true;
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return isLocalAddress(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()));
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return true;  // unknown: treated as ours, which only refuses
  bool found = false;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_INET && address.is_v4()) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      found = in->sin_addr.s_addr == htonl(address.to_v4().to_uint());
    } else if (entry->ifa_addr->sa_family == AF_INET6 && address.is_v6()) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      const auto bytes = address.to_v6().to_bytes();
      found = std::equal(bytes.begin(), bytes.end(), in6->sin6_addr.s6_addr);
    }
  }
  ::freeifaddrs(list);
  return found;
}

// Closes a refused connection at once with a reset, so nothing of it lingers in TIME_WAIT here.
void refuse(asio::ip::tcp::socket& socket) {
  std::error_code ignored;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

// Connects to the original destination over a marked socket (so the redirect passes it by) and
// carries the program's connection there.
void carry(asio::any_io_executor executor, asio::ip::tcp::socket program, const ProxyEndpoint& destination,
           std::uint32_t mark, std::shared_ptr<void> held) {
  std::error_code error;
  const auto address = asio::ip::make_address(destination.address, error);
  if (error) return;
  auto server = std::make_shared<asio::ip::tcp::socket>(executor);
  server->open(address.is_v4() ? asio::ip::tcp::v4() : asio::ip::tcp::v6(), error);
  if (error || ::setsockopt(server->native_handle(), SOL_SOCKET, SO_MARK, &mark, sizeof mark) != 0) {
    proxyLog().error("a declined flow could not be carried: its upstream socket could not be marked");
    return;
  }
  auto connection = std::make_shared<asio::ip::tcp::socket>(std::move(program));
  server->async_connect({address, destination.port}, [server, connection, held = std::move(held)](
                                                         const std::error_code& connectError) mutable {
    if (connectError) {
      std::error_code ignored;
      connection->close(ignored);
      return;
    }
    std::make_shared<PassThrough>(std::move(*connection), std::move(*server), std::move(held))->start();
  });
}

}  // namespace

NetfilterProxyHost::NetfilterProxyHost(asio::any_io_executor executor, ProxyRedirectTable table,
                                       SocketOwnerSourcePtr owners, ClockPtr clock, std::optional<RelayCaps> caps,
                                       RedirectedFlowOwnersPtr redirected)
    : executor_(std::move(executor)),
      table_(std::move(table)),
      owners_(std::move(owners)),
      redirected_(std::move(redirected)),
      clock_(std::move(clock)),
      lookups_(std::make_shared<ThreadScheduler>("quillot.corvane.filter.proxy-owners")),
      admission_(RelayAdmission::create(caps.value_or(RelayCaps::fromOwnLimit()))) {
  if (!clock_) throw std::invalid_argument("The netfilter proxy host needs a clock.");
}

NetfilterProxyHost::~NetfilterProxyHost() { stop(); }

std::expected<void, std::string> NetfilterProxyHost::start(ProxyHostDelegate& delegate) {
  stop();
  try {
    acceptor4_ = std::make_unique<asio::ip::tcp::acceptor>(executor_);
    acceptor4_->open(asio::ip::tcp::v4());
    // The redirect of locally made connections delivers to the loopback's primary address; nothing
    // from the link can reach the listeners.
    acceptor4_->bind({asio::ip::address_v4::loopback(), 0});
    acceptor4_->listen();
    acceptor6_ = std::make_unique<asio::ip::tcp::acceptor>(executor_);
    acceptor6_->open(asio::ip::tcp::v6());
    acceptor6_->set_option(asio::ip::v6_only(true));
    acceptor6_->bind({asio::ip::address_v6::loopback(), 0});
    acceptor6_->listen();
  } catch (const std::system_error& error) {
    acceptor4_.reset();
    acceptor6_.reset();
    return std::unexpected(std::string("The proxy's listeners could not be opened (") + error.what() + ").");
  }
  ports_ = {acceptor4_->local_endpoint().port(), acceptor6_->local_endpoint().port()};
  // A table left by an earlier run is replaced here, before any flow is taken.
  if (auto installed = table_.install(settings_.includedPorts(), ports_, settings_.interceptedUID); !installed) {
    acceptor4_.reset();
    acceptor6_.reset();
    return std::unexpected(installed.error());
  }
  watchRedirected(settings_);
  delegate_ = &delegate;
  accept(*acceptor4_);
  accept(*acceptor6_);
  return {};
}

void NetfilterProxyHost::setTunnelNetworkSettings(ProxyNetworkSettings settings,
                                                  std::function<void(std::optional<std::string>)> completion) {
  std::optional<std::string> error;
  if (delegate_ != nullptr) {
    if (auto installed = table_.install(settings.includedPorts(), ports_, settings.interceptedUID); !installed) {
      error = installed.error();
    }
  }
  if (!error) {
    settings_ = std::move(settings);
    if (delegate_ != nullptr) watchRedirected(settings_);
  }
  if (completion) {
    asio::post(executor_, [completion = std::move(completion), error = std::move(error)] { completion(error); });
  }
}

void NetfilterProxyHost::stop() {
  const bool running = delegate_ != nullptr;
  delegate_ = nullptr;
  std::error_code ignored;
  if (acceptor4_) acceptor4_->close(ignored);
  if (acceptor6_) acceptor6_->close(ignored);
  acceptor4_.reset();
  acceptor6_.reset();
  if (running) {
    if (auto removed = table_.remove(); !removed) proxyLog().error(removed.error());
    if (redirected_) redirected_->watch({}, std::nullopt, 0, {});
  }
}

void NetfilterProxyHost::accept(asio::ip::tcp::acceptor& acceptor) {
  acceptor.async_accept(
      [weak = weak_from_this(), &acceptor](const std::error_code& error, asio::ip::tcp::socket socket) {
        const auto self = weak.lock();
        if (!self || self->delegate_ == nullptr || error == asio::error::operation_aborted) return;
        if (!error) self->take(self->onRelayQueue(std::move(socket)));
        self->accept(acceptor);
      });
}

asio::ip::tcp::socket NetfilterProxyHost::onRelayQueue(asio::ip::tcp::socket socket) {
  if (!relayQueues_) return socket;
  // Chosen as each connection arrives, whichever listener took it, so the loops share them evenly.
  const asio::any_io_executor queue = relayQueues_();
  if (queue == socket.get_executor()) return socket;
  std::error_code error;
  const asio::ip::tcp protocol = socket.local_endpoint(error).protocol();
  if (error) return socket;
  const int descriptor = socket.release(error);
  if (error) return socket;
  return asio::ip::tcp::socket(queue, protocol, descriptor);
}

void NetfilterProxyHost::take(asio::ip::tcp::socket socket) {
  const auto original = originalDestination(socket.native_handle());
  if (!original) {
    proxyLog().error(original.error());
    return;
  }
  // A connection straight to a listener reports itself as its original destination: carrying it
  // there would loop back here without end.
  if (toOwnListener(socket, *original)) {
    refusals().write(RefusalLog::ownListener,
                     "A connection made straight to the proxy's own listener (port " + std::to_string(original->port) +
                         ") was closed: only redirected connections are relayed.",
                     clock_->monotonic());
    return refuse(socket);
  }
  // Waiting owner look-ups hold descriptors too: none is started while the host is full.
  if (admission_->full()) {
    refusals().write(RefusalLog::totalCap,
                     "A redirected connection was refused: the proxy already holds " +
                         std::to_string(admission_->caps().total) + " connections, as many as it keeps open at once.",
                     clock_->monotonic());
    return refuse(socket);
  }
  std::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error) return;
  const auto destination = asio::ip::make_address(original->address, error);
  if (error) return hand(std::move(socket), *original, std::nullopt, std::nullopt);
  // The program's socket: its local end is the accepted connection's peer, its remote end the
  // original destination.
  QueuedPacket packet;
  packet.hook = QueuedPacket::Hook::output;
  const auto source = unmapped(peer.address());
  packet.connection.family = destination.is_v4() ? AF_INET : AF_INET6;
  packet.connection.protocol = IPPROTO_TCP;
  packet.connection.source = addressBytes(source);
  packet.connection.destination = addressBytes(destination);
  packet.connection.sourcePort = peer.port();
  packet.connection.destinationPort = original->port;
  const std::chrono::nanoseconds lookupStart = stageTimes_ ? FlowStageTimes::now() : std::chrono::nanoseconds{};
  const auto timed = [&] {
    if (stageTimes_) stageTimes_->record(FlowStageTimes::Stage::proxyOwner, FlowStageTimes::now() - lookupStart);
  };
  // The filter host named the socket's owner as it judged the connection by its original tuple.
  if (redirected_) {
    if (const std::optional<RedirectedFlowOwners::Owner> known = redirected_->take(packet.connection)) {
      timed();
      return hand(std::move(socket), *original, known->pid, known->uid);
    }
  }
  if (!owners_) return hand(std::move(socket), *original, std::nullopt, std::nullopt);
  // The program's socket is named by that tuple at once; its pid and uid come from the one answer.
  const std::uint64_t ticket = owners_->ticket();
  if (const SocketOwnerSource::SocketOwner found = owners_->socketOwner(packet, ticket, true); found.pid) {
    timed();
    return hand(std::move(socket), *original, found.pid, found.uid);
  }
  // The redirect may also have moved the program's port (its rewritten tuple would clash with
  // another connection's, as when the program already holds a redirected connection from that
  // port): then only conntrack still knows the port the program's socket has.
  ConnectionTuple accepted = packet.connection;
  if (const auto local = socket.local_endpoint(error); !error) {
    accepted.destination = addressBytes(unmapped(local.address()));
    accepted.destinationPort = local.port();
  }
  // Finding the owner may mean asking conntrack, reading the socket tables and every process's
  // descriptors: done on the host's own thread, so the event loop keeps relaying meanwhile.
  auto held = std::make_shared<asio::ip::tcp::socket>(std::move(socket));
  lookups_->post([weak = weak_from_this(), owners = owners_, redirected = redirected_, packet, accepted, ticket, held,
                  destination = *original, executor = executor_]() mutable {
    SocketOwnerSource::SocketOwner found;
    bool known = false;
    if (const std::optional<ConnectionTuple> before = conntrack::originalOf(accepted);
        before && before->destination == packet.connection.destination &&
        before->destinationPort == packet.connection.destinationPort &&
        (before->source != packet.connection.source || before->sourcePort != packet.connection.sourcePort)) {
      packet.connection.source = before->source;
      packet.connection.sourcePort = before->sourcePort;
      if (redirected) {
        if (const std::optional<RedirectedFlowOwners::Owner> recorded = redirected->take(packet.connection)) {
          found = {recorded->pid, recorded->uid};
          known = true;
        }
      }
    }
    if (!known) found = owners->socketOwner(packet, ticket, false);
    const std::optional<pid_t> pid = found.pid;
    const std::optional<std::uint32_t> uid = found.uid;
    asio::post(executor, [weak, held, destination, pid, uid] {
      if (const auto self = weak.lock(); self && self->delegate_ != nullptr) {
        self->hand(std::move(*held), destination, pid, uid);
      }
    });
  });
}

void NetfilterProxyHost::watchRedirected(const ProxyNetworkSettings& settings) {
  if (!redirected_) return;
  const std::vector<std::uint16_t> ports = settings.includedPorts();
  const std::uint16_t listeners[] = {ports_.ipv4, ports_.ipv6};
  redirected_->watch(ports, settings.interceptedUID, table_.settings().upstreamMark, listeners);
}

bool NetfilterProxyHost::toOwnListener(const asio::ip::tcp::socket& socket, const ProxyEndpoint& original) const {
  std::error_code error;
  const auto destination = asio::ip::make_address(original.address, error);
  if (error) return false;
  const auto local = socket.local_endpoint(error);
  // Never redirected: the kernel names the connection's own destination.
  if (!error && local.address() == destination && local.port() == original.port) return true;
  if (original.port != ports_.ipv4 && original.port != ports_.ipv6) return false;
  return isLocalAddress(destination);
}

void NetfilterProxyHost::hand(asio::ip::tcp::socket socket, const ProxyEndpoint& original, std::optional<pid_t> pid,
                              std::optional<std::uint32_t> uid) {
  auto admitted = admission_->admit(uid);
  if (!admitted) {
    if (admitted.error() == RelayAdmission::Refusal::total) {
      refusals().write(RefusalLog::totalCap,
                       "A redirected connection was refused: the proxy already holds " +
                           std::to_string(admission_->caps().total) + " connections, as many as it keeps open at once.",
                       clock_->monotonic());
    } else {
      refusals().write(RefusalLog::uidCap,
                       "A redirected connection of uid " + (uid ? std::to_string(*uid) : std::string("(unknown)")) +
                           " was refused: that uid already holds " + std::to_string(admission_->caps().perUID) +
                           " connections, as many as one user may keep open at once.",
                       clock_->monotonic());
    }
    return refuse(socket);
  }
  std::optional<uid_t> socketUID;
  if (uid) socketUID = static_cast<uid_t>(*uid);
  auto flow = std::make_shared<SocketAppProxyTCPFlow>(std::move(socket), original, std::nullopt, pid, socketUID);
  flow->hold(std::move(*admitted));
  if (delegate_->handleNewFlow(flow)) return;
  auto held = flow->releaseHeld();
  asio::ip::tcp::socket program = flow->releaseSocket();
  // Both sockets of a carried flow on one queue, so its copying runs one step at a time.
  const asio::any_io_executor queue = program.get_executor();
  carry(queue, std::move(program), original, upstreamMark(), std::move(held));
}

}  // namespace corvane
