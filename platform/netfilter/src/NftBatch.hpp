#pragma once
// A netlink batch of nftables messages (tables, chains, sets and their elements, rules), sent
// at once and answered message by message.

#include "NftChainRules.hpp"

#include <libmnl/libmnl.h>
#include <libnftnl/batch.h>
#include <libnftnl/chain.h>
#include <libnftnl/rule.h>
#include <libnftnl/set.h>
#include <libnftnl/table.h>
#include <linux/netfilter/nfnetlink.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::nft {

struct SocketCloser {
  void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using Socket = std::unique_ptr<mnl_socket, SocketCloser>;

// A netlink batch of nftables messages, each asking for an acknowledgement.
class Batch {
 public:
  Batch() : buffer_(1 << 20), batch_(mnl_nlmsg_batch_start(buffer_.data(), buffer_.size() / 2)) {
    nftnl_batch_begin(static_cast<char*>(mnl_nlmsg_batch_current(batch_)), sequence_++);
    mnl_nlmsg_batch_next(batch_);
  }
  ~Batch() { mnl_nlmsg_batch_stop(batch_); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  void addTable(std::uint16_t family, const std::string& name) { table(NFT_MSG_NEWTABLE, family, name); }
  void deleteTable(std::uint16_t family, const std::string& name) { table(NFT_MSG_DELTABLE, family, name); }

  void addChain(std::uint16_t family, const std::string& table, const char* name, std::optional<std::uint32_t> hook) {
    auto* chain = nftnl_chain_alloc();
    nftnl_chain_set_str(chain, NFTNL_CHAIN_TABLE, table.c_str());
    nftnl_chain_set_str(chain, NFTNL_CHAIN_NAME, name);
    if (hook) {
      nftnl_chain_set_u32(chain, NFTNL_CHAIN_HOOKNUM, *hook);
      nftnl_chain_set_s32(chain, NFTNL_CHAIN_PRIO, 0);
      nftnl_chain_set_str(chain, NFTNL_CHAIN_TYPE, "filter");
      nftnl_chain_set_u32(chain, NFTNL_CHAIN_POLICY, NF_ACCEPT);
    }
    auto* header = nftnl_chain_nlmsg_build_hdr(next(), NFT_MSG_NEWCHAIN, family, NLM_F_CREATE | NLM_F_ACK, sequence_++);
    nftnl_chain_nlmsg_build_payload(header, chain);
    nftnl_chain_free(chain);
    finish();
  }

  // A set the rules fill as packets pass (keys of `keyLength` bytes, at most `size` of them).
  void addDynamicSet(std::uint16_t family, const std::string& table, const char* name, std::uint32_t id,
                     std::uint32_t keyLength, std::uint32_t size) {
    auto* set = nftnl_set_alloc();
    nftnl_set_set_str(set, NFTNL_SET_TABLE, table.c_str());
    nftnl_set_set_str(set, NFTNL_SET_NAME, name);
    nftnl_set_set_u32(set, NFTNL_SET_FAMILY, family);
    nftnl_set_set_u32(set, NFTNL_SET_ID, id);
    nftnl_set_set_u32(set, NFTNL_SET_FLAGS, NFT_SET_EVAL);
    nftnl_set_set_u32(set, NFTNL_SET_KEY_LEN, keyLength);
    nftnl_set_set_u32(set, NFTNL_SET_DESC_SIZE, size);
    auto* header = nftnl_nlmsg_build_hdr(next(), NFT_MSG_NEWSET, family, NLM_F_CREATE | NLM_F_ACK, sequence_++);
    nftnl_set_nlmsg_build_payload(header, set);
    nftnl_set_free(set);
    finish();
  }

  // The inbound block set: keys of transport . port, with no timeouts (the kernel's stand still
  // while the machine sleeps); the filter removes a timed block when it ends.
  void addInboundBlockSet(std::uint16_t family, const std::string& table) {
    auto* set = nftnl_set_alloc();
    nftnl_set_set_str(set, NFTNL_SET_TABLE, table.c_str());
    nftnl_set_set_str(set, NFTNL_SET_NAME, inboundBlockSet);
    nftnl_set_set_u32(set, NFTNL_SET_FAMILY, family);
    nftnl_set_set_u32(set, NFTNL_SET_ID, inboundBlockSetId);
    nftnl_set_set_u32(set, NFTNL_SET_KEY_LEN, inboundKeyLength);
    nftnl_set_set_u32(set, NFTNL_SET_KEY_TYPE, inboundKeyType);
    auto* header = nftnl_nlmsg_build_hdr(next(), NFT_MSG_NEWSET, family, NLM_F_CREATE | NLM_F_ACK, sequence_++);
    nftnl_set_nlmsg_build_payload(header, set);
    nftnl_set_free(set);
    finish();
  }

  // The fast path's lease: a set of marks, each element with its own timeout.
  void addFastPathLeaseSet(std::uint16_t family, const std::string& table) {
    auto* set = nftnl_set_alloc();
    nftnl_set_set_str(set, NFTNL_SET_TABLE, table.c_str());
    nftnl_set_set_str(set, NFTNL_SET_NAME, fastPathLeaseSet);
    nftnl_set_set_u32(set, NFTNL_SET_FAMILY, family);
    nftnl_set_set_u32(set, NFTNL_SET_ID, fastPathLeaseSetId);
    nftnl_set_set_u32(set, NFTNL_SET_FLAGS, NFT_SET_TIMEOUT);
    nftnl_set_set_u32(set, NFTNL_SET_KEY_LEN, sizeof(std::uint32_t));
    nftnl_set_set_u32(set, NFTNL_SET_KEY_TYPE, markKeyType);
    auto* header = nftnl_nlmsg_build_hdr(next(), NFT_MSG_NEWSET, family, NLM_F_CREATE | NLM_F_ACK, sequence_++);
    nftnl_set_nlmsg_build_payload(header, set);
    nftnl_set_free(set);
    finish();
  }

  // `mark` in the lease set for `lease` from now (meta mark loads in host order, so the key is too).
  void addFastPathLease(std::uint16_t family, const std::string& table, std::uint32_t mark,
                        std::chrono::milliseconds lease) {
    auto* set = nftnl_set_alloc();
    nftnl_set_set_str(set, NFTNL_SET_TABLE, table.c_str());
    nftnl_set_set_str(set, NFTNL_SET_NAME, fastPathLeaseSet);
    auto* item = nftnl_set_elem_alloc();
    nftnl_set_elem_set(item, NFTNL_SET_ELEM_KEY, &mark, sizeof mark);
    nftnl_set_elem_set_u64(item, NFTNL_SET_ELEM_TIMEOUT,
                           static_cast<std::uint64_t>(std::max<std::int64_t>(lease.count(), 1)));
    nftnl_set_elem_add(set, item);
    auto* header = nftnl_nlmsg_build_hdr(next(), NFT_MSG_NEWSETELEM, family, NLM_F_CREATE | NLM_F_ACK, sequence_++);
    nftnl_set_elems_nlmsg_build_payload(header, set);
    nftnl_set_free(set);
    finish();
  }

  // Empties the set named `name`: a delete of elements that names none flushes it.
  void flushSet(std::uint16_t family, const std::string& table, const char* name) {
    auto* set = nftnl_set_alloc();
    nftnl_set_set_str(set, NFTNL_SET_TABLE, table.c_str());
    nftnl_set_set_str(set, NFTNL_SET_NAME, name);
    auto* header = nftnl_nlmsg_build_hdr(next(), NFT_MSG_DELSETELEM, family, NLM_F_ACK, sequence_++);
    nftnl_set_elems_nlmsg_build_payload(header, set);
    nftnl_set_free(set);
    finish();
  }

  // Empties the set: a delete of elements that names none flushes it.
  void flushInboundBlocks(std::uint16_t family, const std::string& table) {
    auto* set = nftnl_set_alloc();
    nftnl_set_set_str(set, NFTNL_SET_TABLE, table.c_str());
    nftnl_set_set_str(set, NFTNL_SET_NAME, inboundBlockSet);
    auto* header = nftnl_nlmsg_build_hdr(next(), NFT_MSG_DELSETELEM, family, NLM_F_ACK, sequence_++);
    nftnl_set_elems_nlmsg_build_payload(header, set);
    nftnl_set_free(set);
    finish();
  }

  void addInboundBlocks(std::uint16_t family, const std::string& table,
                        const std::vector<InboundSetElement>& elements) {
    auto* set = nftnl_set_alloc();
    nftnl_set_set_str(set, NFTNL_SET_TABLE, table.c_str());
    nftnl_set_set_str(set, NFTNL_SET_NAME, inboundBlockSet);
    for (const InboundSetElement& element : elements) {
      std::uint8_t key[inboundKeyLength] = {};
      key[0] = element.protocol;
      const std::uint16_t port = htons(element.port);
      std::memcpy(key + 4, &port, sizeof port);
      auto* item = nftnl_set_elem_alloc();
      nftnl_set_elem_set(item, NFTNL_SET_ELEM_KEY, key, sizeof key);
      nftnl_set_elem_add(set, item);
    }
    auto* header = nftnl_nlmsg_build_hdr(next(), NFT_MSG_NEWSETELEM, family, NLM_F_CREATE | NLM_F_ACK, sequence_++);
    nftnl_set_elems_nlmsg_build_payload(header, set);
    nftnl_set_free(set);
    finish();
  }

  void addRule(std::uint16_t family, const Rule& rule) {
    auto* header = nftnl_rule_nlmsg_build_hdr(next(), NFT_MSG_NEWRULE, family, NLM_F_APPEND | NLM_F_CREATE | NLM_F_ACK,
                                              sequence_++);
    nftnl_rule_nlmsg_build_payload(header, rule.get());
    finish();
  }

  // Sends the batch and waits for every acknowledgement; the error is the kernel's first.
  std::expected<void, int> send() {
    nftnl_batch_end(static_cast<char*>(mnl_nlmsg_batch_current(batch_)), sequence_++);
    mnl_nlmsg_batch_next(batch_);
    Socket socket(mnl_socket_open(NETLINK_NETFILTER));
    if (!socket) return std::unexpected(errno);
    if (mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) return std::unexpected(errno);
    if (mnl_socket_sendto(socket.get(), mnl_nlmsg_batch_head(batch_), mnl_nlmsg_batch_size(batch_)) < 0) {
      return std::unexpected(errno);
    }
    std::vector<char> reply(MNL_SOCKET_BUFFER_SIZE * 4);
    int answered = 0;
    int firstError = 0;
    pollfd waiting{mnl_socket_get_fd(socket.get()), POLLIN, 0};
    while (answered < messages_) {
      // After a failure the kernel aborts the batch and may leave later messages unanswered.
      if (::poll(&waiting, 1, firstError != 0 ? 200 : 5000) <= 0) break;
      const auto length = mnl_socket_recvfrom(socket.get(), reply.data(), reply.size());
      if (length <= 0) break;
      int remaining = static_cast<int>(length);
      for (auto* header = reinterpret_cast<nlmsghdr*>(reply.data()); mnl_nlmsg_ok(header, remaining);
           header = mnl_nlmsg_next(header, &remaining)) {
        if (header->nlmsg_type != NLMSG_ERROR) continue;
        ++answered;
        const auto* error = static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(header));
        if (error->error != 0 && firstError == 0) firstError = -error->error;
      }
    }
    if (firstError != 0) return std::unexpected(firstError);
    if (answered < messages_) return std::unexpected(ETIMEDOUT);
    return {};
  }

 private:
  char* next() { return static_cast<char*>(mnl_nlmsg_batch_current(batch_)); }

  void finish() {
    mnl_nlmsg_batch_next(batch_);
    ++messages_;
  }

  void table(std::uint16_t type, std::uint16_t family, const std::string& name) {
    auto* table = nftnl_table_alloc();
    nftnl_table_set_str(table, NFTNL_TABLE_NAME, name.c_str());
    auto* header = nftnl_table_nlmsg_build_hdr(next(), type, family,
                                               (type == NFT_MSG_NEWTABLE ? NLM_F_CREATE : 0) | NLM_F_ACK, sequence_++);
    nftnl_table_nlmsg_build_payload(header, table);
    nftnl_table_free(table);
    finish();
  }

  std::vector<char> buffer_;
  mnl_nlmsg_batch* batch_;
  std::uint32_t sequence_ = 1;
  int messages_ = 0;
};

}  // namespace corvane::nft
