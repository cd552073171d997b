#include "corvane/platform/netfilter/ProxyRedirectTable.hpp"

#include <libmnl/libmnl.h>
#include <nftables/libnftables.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace corvane {

namespace {

// The table name goes into nft's own language: only a plain identifier is ever written there.
bool plainName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::isalpha(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Makes sure the table exists, then deletes it: the same batch may then create it afresh.
std::string dropped(const std::string& table) {
  return "table inet " + table + " {}\ndelete table inet " + table + "\n";
}

std::string hex(std::uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xf];
  return text;
}

// The table of the watched ports, owned by the socket that makes it.
std::string ownedTable(const ProxyRedirectTable::Settings& settings, std::span<const std::uint16_t> ports,
                       ProxyRedirectTable::ListenerPorts listeners, std::optional<std::uint32_t> uid) {
  std::vector<std::uint16_t> sorted(ports.begin(), ports.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string text = "table inet " + settings.table + " {\n";
  text += "  flags owner\n";
  text += "  chain output {\n";
  text += "    type nat hook output priority " + std::to_string(settings.priority) + "; policy accept;\n";
  text += "    meta mark " + hex(settings.upstreamMark) + " return\n";
  text += "    oifname \"lo\" return\n";
  // Only the owner's sockets: root's and other users' connections are never taken.
  if (!sorted.empty() && uid) {
    std::string set;
    for (const std::uint16_t port : sorted) set += (set.empty() ? "" : ", ") + std::to_string(port);
    const std::string owner = "meta skuid " + std::to_string(*uid) + " ";
    text += "    " + owner + "meta nfproto ipv4 tcp dport { " + set +
            " } redirect to :" + std::to_string(listeners.ipv4) + "\n";
    text += "    " + owner + "meta nfproto ipv6 tcp dport { " + set +
            " } redirect to :" + std::to_string(listeners.ipv6) + "\n";
  }
  text += "  }\n}\n";
  return text;
}

std::string notPlain(const std::string& table) {
  return "The proxy's nftables table name \"" + table + "\" is not a plain name.";
}

}  // namespace

// The nftables context whose netlink socket owns the table, open from the first install to
// remove().
struct ProxyRedirectTable::Owner {
  struct ContextFree {
    void operator()(nft_ctx* context) const { nft_ctx_free(context); }
  };
  using Context = std::unique_ptr<nft_ctx, ContextFree>;

  std::mutex mutex;
  Context context;  // guarded by mutex

  static Context open() {
    // libnftables ends the whole process when it cannot open its netlink socket, so the socket is
    // tried first: without it the table is an error, not the filter's end.
    mnl_socket* probe = mnl_socket_open(NETLINK_NETFILTER);
    if (probe == nullptr) return nullptr;
    mnl_socket_close(probe);
    Context context(nft_ctx_new(NFT_CTX_DEFAULT));
    if (context) {
      // Nothing of nft's reaches the filter's own output; errors are read from the buffer.
      nft_ctx_buffer_output(context.get());
      nft_ctx_buffer_error(context.get());
    }
    return context;
  }

  // Runs `ruleset` as one transaction; the error is nft's first line.
  static std::expected<void, std::string> run(nft_ctx* context, const std::string& ruleset) {
    if (nft_run_cmd_from_buffer(context, ruleset.c_str()) == 0) return {};
    const char* buffer = nft_ctx_get_error_buffer(context);
    std::string reason = buffer ? buffer : "";
    if (const auto end = reason.find('\n'); end != std::string::npos) reason.resize(end);
    if (reason.starts_with("Error: ")) reason.erase(0, 7);
    if (reason.empty()) reason = "nftables gave no reason";
    return std::unexpected(reason);
  }
};

ProxyRedirectTable::ProxyRedirectTable(Settings settings)
    : settings_(std::move(settings)), owner_(std::make_shared<Owner>()) {}

std::string ProxyRedirectTable::ruleset(std::span<const std::uint16_t> ports, ListenerPorts listeners,
                                        std::optional<std::uint32_t> uid) const {
  return dropped(settings_.table) + ownedTable(settings_, ports, listeners, uid);
}

std::expected<void, std::string> ProxyRedirectTable::install(std::span<const std::uint16_t> ports,
                                                             ListenerPorts listeners,
                                                             std::optional<std::uint32_t> uid) const {
  if (!plainName(settings_.table)) return std::unexpected(notPlain(settings_.table));
  std::lock_guard guard(owner_->mutex);
  std::string text;
  const bool first = !owner_->context;
  if (first) {
    owner_->context = Owner::open();
    if (!owner_->context) {
      return std::unexpected(
          std::string("The proxy's nftables table could not be installed: the kernel's nftables netlink socket could "
                      "not be opened."));
    }
    text = ruleset(ports, listeners, uid);
  } else {
    // Ours already: its owner replaces it as it is, owner flag and all.
    text = "delete table inet " + settings_.table + "\n" + ownedTable(settings_, ports, listeners, uid);
  }
  if (auto done = Owner::run(owner_->context.get(), text); !done) {
    // A first install that failed owns nothing; the next one starts afresh.
    if (first) owner_->context.reset();
    return std::unexpected("The proxy's nftables table could not be installed (" + done.error() + ").");
  }
  return {};
}

std::expected<void, std::string> ProxyRedirectTable::remove() const {
  if (!plainName(settings_.table)) return std::unexpected(notPlain(settings_.table));
  std::lock_guard guard(owner_->mutex);
  // Closing the owning socket drops the owned table; a stale one that nobody owns goes by name.
  owner_->context.reset();
  const Owner::Context context = Owner::open();
  if (!context) {
    return std::unexpected(std::string(
        "The proxy's nftables table could not be removed: the kernel's nftables netlink socket could not be opened."));
  }
  if (auto done = Owner::run(context.get(), dropped(settings_.table)); !done) {
    return std::unexpected("The proxy's nftables table could not be removed (" + done.error() + ").");
  }
  return {};
}

}  // namespace corvane
