#include "NftRuleset.hpp"

// clang-format off
#include <arpa/inet.h>
// clang-format on
#include <libmnl/libmnl.h>
#include <libnftnl/batch.h>
#include <libnftnl/chain.h>
#include <libnftnl/expr.h>
#include <libnftnl/rule.h>
#include <libnftnl/set.h>
#include <libnftnl/table.h>
#include <linux/if_arp.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nf_conntrack_common.h>
#include <linux/netfilter/nf_conntrack_tuple_common.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/xt_NFQUEUE.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

namespace corvane::nft {
namespace {

using LayoutKind = LinuxNetfilterKernel::TableLayout;

struct SocketCloser {
  void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using Socket = std::unique_ptr<mnl_socket, SocketCloser>;

struct RuleFree {
  void operator()(nftnl_rule* rule) const { nftnl_rule_free(rule); }
};
using Rule = std::unique_ptr<nftnl_rule, RuleFree>;

constexpr std::uint32_t ctStateNew = NF_CT_STATE_BIT(IP_CT_NEW);
constexpr std::uint8_t tcpFin = 0x01;
constexpr std::uint8_t tcpSyn = 0x02;
constexpr std::uint8_t tcpReset = 0x04;
constexpr std::uint8_t tcpAck = 0x10;
constexpr std::uint32_t ctStateEstablished = NF_CT_STATE_BIT(IP_CT_ESTABLISHED);
constexpr std::uint32_t ctStateInvalid = NF_CT_STATE_INVALID_BIT;
constexpr std::uint32_t ctStateUntracked = NF_CT_STATE_UNTRACKED_BIT;

// One rule under construction: expressions appended in order, all loading into register 1.
class RuleBuilder {
 public:
  RuleBuilder(std::uint16_t family, const std::string& table, const char* chain) : rule_(nftnl_rule_alloc()) {
    nftnl_rule_set_u32(rule_.get(), NFTNL_RULE_FAMILY, family);
    nftnl_rule_set_str(rule_.get(), NFTNL_RULE_TABLE, table.c_str());
    nftnl_rule_set_str(rule_.get(), NFTNL_RULE_CHAIN, chain);
  }

  // ct <key> & mask != 0
  RuleBuilder& ctBitsSet(std::uint32_t key, std::uint32_t mask) {
    ctLoad(key);
    bitsSet(mask);
    return *this;
  }

  // ct <key> & mask == value
  RuleBuilder& ctBitsMasked(std::uint32_t key, std::uint32_t mask, std::uint32_t value) {
    ctLoad(key);
    bitwise(mask, 0);
    return equalsU32(value);
  }

  // ct direction == direction (IP_CT_DIR_ORIGINAL or IP_CT_DIR_REPLY)
  RuleBuilder& connectionDirectionIs(std::uint8_t direction) {
    ctLoad(NFT_CT_DIRECTION);
    compare(NFT_CMP_EQ, &direction, sizeof direction);
    return *this;
  }

  // tcp flags & mask != 0 (after an l4proto tcp match)
  RuleBuilder& tcpFlagsSet(std::uint8_t mask) {
    const std::uint8_t zero = 0;
    maskedTcpFlags(mask);
    compare(NFT_CMP_NEQ, &zero, 1);
    return *this;
  }

  // tcp flags & mask == value (after an l4proto tcp match)
  RuleBuilder& tcpFlagsMasked(std::uint8_t mask, std::uint8_t value) {
    maskedTcpFlags(mask);
    compare(NFT_CMP_EQ, &value, 1);
    return *this;
  }

  // meta iiftype != type
  RuleBuilder& inputInterfaceTypeIsNot(std::uint16_t type) {
    meta(NFT_META_IIFTYPE);
    compare(NFT_CMP_NEQ, &type, sizeof type);
    return *this;
  }

  // meta mark == value
  RuleBuilder& packetMarkIs(std::uint32_t value) {
    meta(NFT_META_MARK);
    return equalsU32(value);
  }

  // meta mark @set
  RuleBuilder& packetMarkIn(const char* set, std::uint32_t setId) {
    meta(NFT_META_MARK);
    auto* lookup = nftnl_expr_alloc("lookup");
    nftnl_expr_set_u32(lookup, NFTNL_EXPR_LOOKUP_SREG, NFT_REG_1);
    nftnl_expr_set_str(lookup, NFTNL_EXPR_LOOKUP_SET, set);
    nftnl_expr_set_u32(lookup, NFTNL_EXPR_LOOKUP_SET_ID, setId);
    add(lookup);
    return *this;
  }

  // meta mark & mask == value
  RuleBuilder& packetMarkMasked(std::uint32_t mask, std::uint32_t value) {
    meta(NFT_META_MARK);
    bitwise(mask, 0);
    return equalsU32(value);
  }

  // meta mark & mask != value
  RuleBuilder& packetMarkMaskedIsNot(std::uint32_t mask, std::uint32_t value) {
    meta(NFT_META_MARK);
    bitwise(mask, 0);
    compare(NFT_CMP_NEQ, &value, sizeof value);
    return *this;
  }

  // ct mark set ct mark & ~mask | bits
  RuleBuilder& setConnectionMarkBits(std::uint32_t mask, std::uint32_t bits) {
    ctLoad(NFT_CT_MARK);
    bitwise(~mask, bits & mask);
    auto* store = nftnl_expr_alloc("ct");
    nftnl_expr_set_u32(store, NFTNL_EXPR_CT_KEY, NFT_CT_MARK);
    nftnl_expr_set_u32(store, NFTNL_EXPR_CT_SREG, NFT_REG_1);
    add(store);
    return *this;
  }

  // ct event set <events>: the conntrack events the kernel tells of the packet's connection from
  // now on (a bit per IPCT_ event).
  RuleBuilder& setConnectionEvents(std::uint32_t events) {
    auto* immediate = nftnl_expr_alloc("immediate");
    nftnl_expr_set_u32(immediate, NFTNL_EXPR_IMM_DREG, NFT_REG_1);
    nftnl_expr_set(immediate, NFTNL_EXPR_IMM_DATA, &events, sizeof events);
    add(immediate);
    auto* store = nftnl_expr_alloc("ct");
    nftnl_expr_set_u32(store, NFTNL_EXPR_CT_KEY, NFT_CT_EVENTMASK);
    nftnl_expr_set_u32(store, NFTNL_EXPR_CT_SREG, NFT_REG_1);
    add(store);
    return *this;
  }

  // The rule as built, with no verdict: the packet goes on to the next rule.
  Rule statement() { return std::move(rule_); }

  // meta mark set 0
  RuleBuilder& clearPacketMark() {
    const std::uint32_t zero = 0;
    auto* immediate = nftnl_expr_alloc("immediate");
    nftnl_expr_set_u32(immediate, NFTNL_EXPR_IMM_DREG, NFT_REG_1);
    nftnl_expr_set(immediate, NFTNL_EXPR_IMM_DATA, &zero, sizeof zero);
    add(immediate);
    auto* store = nftnl_expr_alloc("meta");
    nftnl_expr_set_u32(store, NFTNL_EXPR_META_KEY, NFT_META_MARK);
    nftnl_expr_set_u32(store, NFTNL_EXPR_META_SREG, NFT_REG_1);
    add(store);
    return *this;
  }

  Rule jump(const char* chain) { return toChain(NFT_JUMP, chain); }

  // On to `chain`, and from its end back to the chain that jumped here.
  Rule goTo(const char* chain) { return toChain(NFT_GOTO, chain); }

  // meta skuid: the uid of the local socket (no match for a packet without one)
  RuleBuilder& socketUid() {
    meta(NFT_META_SKUID);
    return *this;
  }

  // reg1 as the key of `set`, whose element holds `limit rate over perSecond/second burst burst`:
  // matches while that key is over its rate.
  RuleBuilder& overRateFor(const char* set, std::uint32_t setId, std::uint32_t perSecond, std::uint32_t burst) {
    auto* limit = nftnl_expr_alloc("limit");
    nftnl_expr_set_u64(limit, NFTNL_EXPR_LIMIT_RATE, perSecond);
    nftnl_expr_set_u64(limit, NFTNL_EXPR_LIMIT_UNIT, 1);
    nftnl_expr_set_u32(limit, NFTNL_EXPR_LIMIT_BURST, burst);
    nftnl_expr_set_u32(limit, NFTNL_EXPR_LIMIT_TYPE, NFT_LIMIT_PKTS);
    nftnl_expr_set_u32(limit, NFTNL_EXPR_LIMIT_FLAGS, NFT_LIMIT_F_INV);
    auto* dynset = nftnl_expr_alloc("dynset");
    nftnl_expr_set_u32(dynset, NFTNL_EXPR_DYNSET_SREG_KEY, NFT_REG_1);
    nftnl_expr_set_u32(dynset, NFTNL_EXPR_DYNSET_OP, NFT_DYNSET_OP_UPDATE);
    nftnl_expr_set_str(dynset, NFTNL_EXPR_DYNSET_SET_NAME, set);
    nftnl_expr_set_u32(dynset, NFTNL_EXPR_DYNSET_SET_ID, setId);
    nftnl_expr_set(dynset, NFTNL_EXPR_DYNSET_EXPR, limit, 0);
    add(dynset);
    return *this;
  }

  // meta l4proto == protocol
  RuleBuilder& l4protoIs(std::uint8_t protocol) {
    meta(NFT_META_L4PROTO);
    compare(NFT_CMP_EQ, &protocol, sizeof protocol);
    return *this;
  }

  // th sport == port (the l4proto match before it makes the transport header TCP or UDP)
  RuleBuilder& sourcePortIs(std::uint16_t port) { return sourcePortCompared(NFT_CMP_EQ, port); }

  // th sport != port (after an l4proto match, as sourcePortIs)
  RuleBuilder& sourcePortIsNot(std::uint16_t port) { return sourcePortCompared(NFT_CMP_NEQ, port); }

  // th dport == port and != port (after an l4proto match, as sourcePortIs)
  RuleBuilder& destinationPortIs(std::uint16_t port) { return portCompared(2, NFT_CMP_EQ, port); }
  RuleBuilder& destinationPortIsNot(std::uint16_t port) { return portCompared(2, NFT_CMP_NEQ, port); }

  Rule verdict(int verdict) {
    auto* immediate = nftnl_expr_alloc("immediate");
    nftnl_expr_set_u32(immediate, NFTNL_EXPR_IMM_DREG, NFT_REG_VERDICT);
    nftnl_expr_set_u32(immediate, NFTNL_EXPR_IMM_VERDICT, static_cast<std::uint32_t>(verdict));
    add(immediate);
    return std::move(rule_);
  }

  // meta l4proto . th dport @set: the transport and the destination port, each in its own 32-bit
  // register as nft lays out a concatenation, looked up in `set`.
  RuleBuilder& protocolAndPortIn(const char* set, std::uint32_t setId) {
    meta(NFT_META_L4PROTO);
    transportBytes(2, 2, NFT_REG32_01);
    auto* lookup = nftnl_expr_alloc("lookup");
    nftnl_expr_set_u32(lookup, NFTNL_EXPR_LOOKUP_SREG, NFT_REG_1);
    nftnl_expr_set_str(lookup, NFTNL_EXPR_LOOKUP_SET, set);
    nftnl_expr_set_u32(lookup, NFTNL_EXPR_LOOKUP_SET_ID, setId);
    add(lookup);
    return *this;
  }

  // limit rate perSecond/second burst burst: matches while under the rate.
  RuleBuilder& underRate(std::uint32_t perSecond, std::uint32_t burst) {
    auto* limit = nftnl_expr_alloc("limit");
    nftnl_expr_set_u64(limit, NFTNL_EXPR_LIMIT_RATE, perSecond);
    nftnl_expr_set_u64(limit, NFTNL_EXPR_LIMIT_UNIT, 1);
    nftnl_expr_set_u32(limit, NFTNL_EXPR_LIMIT_BURST, burst);
    nftnl_expr_set_u32(limit, NFTNL_EXPR_LIMIT_TYPE, NFT_LIMIT_PKTS);
    nftnl_expr_set_u32(limit, NFTNL_EXPR_LIMIT_FLAGS, 0);
    add(limit);
    return *this;
  }

  // log group G snaplen N, each packet sent at once; no verdict, the packet goes on.
  Rule logToGroup(std::uint16_t group, std::uint32_t snaplen) {
    auto* log = nftnl_expr_alloc("log");
    nftnl_expr_set_u16(log, NFTNL_EXPR_LOG_GROUP, group);
    nftnl_expr_set_u32(log, NFTNL_EXPR_LOG_SNAPLEN, snaplen);
    nftnl_expr_set_u16(log, NFTNL_EXPR_LOG_QTHRESHOLD, 1);
    add(log);
    return std::move(rule_);
  }

  // reject with icmpx port-unreachable (inet), or its ICMP / ICMPv6 form in an ip or ip6 table.
  Rule rejectPortUnreachable(std::uint16_t family) {
    auto* reject = nftnl_expr_alloc("reject");
    if (family == NFPROTO_INET) {
      nftnl_expr_set_u32(reject, NFTNL_EXPR_REJECT_TYPE, NFT_REJECT_ICMPX_UNREACH);
      nftnl_expr_set_u8(reject, NFTNL_EXPR_REJECT_CODE, NFT_REJECT_ICMPX_PORT_UNREACH);
    } else {
      nftnl_expr_set_u32(reject, NFTNL_EXPR_REJECT_TYPE, NFT_REJECT_ICMP_UNREACH);
      nftnl_expr_set_u8(reject, NFTNL_EXPR_REJECT_CODE, family == NFPROTO_IPV6 ? 4 : 3);
    }
    add(reject);
    return std::move(rule_);
  }

  Rule rejectWithReset() {
    auto* reject = nftnl_expr_alloc("reject");
    nftnl_expr_set_u32(reject, NFTNL_EXPR_REJECT_TYPE, NFT_REJECT_TCP_RST);
    nftnl_expr_set_u8(reject, NFTNL_EXPR_REJECT_CODE, 0);
    add(reject);
    return std::move(rule_);
  }

  // The xtables NFQUEUE target: nft's own queue statement is missing from this kernel. Over
  // several queues, each packet goes to the one of the CPU it was sent on, so that one reader per
  // queue takes its share and a connection's packets stay on one queue.
  Rule queue(std::uint16_t number, bool bypass, std::uint16_t total = 1) {
    auto* target = nftnl_expr_alloc("target");
    nftnl_expr_set_str(target, NFTNL_EXPR_TG_NAME, "NFQUEUE");
    nftnl_expr_set_u32(target, NFTNL_EXPR_TG_REV, 3);
    // libnftnl keeps and frees the info block, so it must come from malloc.
    auto* info = static_cast<xt_NFQ_info_v3*>(std::calloc(1, sizeof(xt_NFQ_info_v3)));
    info->queuenum = number;
    info->queues_total = total;
    info->flags = static_cast<std::uint16_t>((bypass ? NFQ_FLAG_BYPASS : 0) | (total > 1 ? NFQ_FLAG_CPU_FANOUT : 0));
    nftnl_expr_set(target, NFTNL_EXPR_TG_INFO, info, sizeof(xt_NFQ_info_v3));
    add(target);
    return std::move(rule_);
  }

 private:
  void add(nftnl_expr* expression) { nftnl_rule_add_expr(rule_.get(), expression); }

  Rule toChain(int verdict, const char* chain) {
    auto* immediate = nftnl_expr_alloc("immediate");
    nftnl_expr_set_u32(immediate, NFTNL_EXPR_IMM_DREG, NFT_REG_VERDICT);
    nftnl_expr_set_u32(immediate, NFTNL_EXPR_IMM_VERDICT, static_cast<std::uint32_t>(verdict));
    nftnl_expr_set_str(immediate, NFTNL_EXPR_IMM_CHAIN, chain);
    add(immediate);
    return std::move(rule_);
  }

  // reg1 = ct <key>
  void ctLoad(std::uint32_t key) {
    auto* ct = nftnl_expr_alloc("ct");
    nftnl_expr_set_u32(ct, NFTNL_EXPR_CT_KEY, key);
    nftnl_expr_set_u32(ct, NFTNL_EXPR_CT_DREG, NFT_REG_1);
    add(ct);
  }

  // th sport <op> port
  RuleBuilder& sourcePortCompared(std::uint32_t op, std::uint16_t port) { return portCompared(0, op, port); }

  // The port at `offset` of the transport header (0 the source, 2 the destination).
  RuleBuilder& portCompared(std::uint32_t offset, std::uint32_t op, std::uint16_t port) {
    transportBytes(offset, 2);
    const std::uint16_t networkPort = htons(port);
    compare(op, &networkPort, sizeof networkPort);
    return *this;
  }

  void meta(std::uint32_t key) {
    auto* meta = nftnl_expr_alloc("meta");
    nftnl_expr_set_u32(meta, NFTNL_EXPR_META_KEY, key);
    nftnl_expr_set_u32(meta, NFTNL_EXPR_META_DREG, NFT_REG_1);
    add(meta);
  }

  // reg1 (or `target`) = `length` bytes of the transport header from `offset`
  void transportBytes(std::uint32_t offset, std::uint32_t length, std::uint32_t target = NFT_REG_1) {
    auto* payload = nftnl_expr_alloc("payload");
    nftnl_expr_set_u32(payload, NFTNL_EXPR_PAYLOAD_BASE, NFT_PAYLOAD_TRANSPORT_HEADER);
    nftnl_expr_set_u32(payload, NFTNL_EXPR_PAYLOAD_OFFSET, offset);
    nftnl_expr_set_u32(payload, NFTNL_EXPR_PAYLOAD_LEN, length);
    nftnl_expr_set_u32(payload, NFTNL_EXPR_PAYLOAD_DREG, target);
    add(payload);
  }

  // reg1 = tcp flags & mask
  void maskedTcpFlags(std::uint8_t mask) {
    transportBytes(13, 1);
    const std::uint8_t zero = 0;
    auto* bitwise = nftnl_expr_alloc("bitwise");
    nftnl_expr_set_u32(bitwise, NFTNL_EXPR_BITWISE_SREG, NFT_REG_1);
    nftnl_expr_set_u32(bitwise, NFTNL_EXPR_BITWISE_DREG, NFT_REG_1);
    nftnl_expr_set_u32(bitwise, NFTNL_EXPR_BITWISE_LEN, 1);
    nftnl_expr_set(bitwise, NFTNL_EXPR_BITWISE_MASK, &mask, 1);
    nftnl_expr_set(bitwise, NFTNL_EXPR_BITWISE_XOR, &zero, 1);
    add(bitwise);
  }

  // reg1 <op> data
  void compare(std::uint32_t op, const void* data, std::uint32_t length) {
    auto* cmp = nftnl_expr_alloc("cmp");
    nftnl_expr_set_u32(cmp, NFTNL_EXPR_CMP_SREG, NFT_REG_1);
    nftnl_expr_set_u32(cmp, NFTNL_EXPR_CMP_OP, op);
    nftnl_expr_set(cmp, NFTNL_EXPR_CMP_DATA, data, length);
    add(cmp);
  }

  // reg1 = reg1 & mask ^ xor
  void bitwise(std::uint32_t mask, std::uint32_t xorValue) {
    auto* bitwise = nftnl_expr_alloc("bitwise");
    nftnl_expr_set_u32(bitwise, NFTNL_EXPR_BITWISE_SREG, NFT_REG_1);
    nftnl_expr_set_u32(bitwise, NFTNL_EXPR_BITWISE_DREG, NFT_REG_1);
    nftnl_expr_set_u32(bitwise, NFTNL_EXPR_BITWISE_LEN, sizeof mask);
    nftnl_expr_set(bitwise, NFTNL_EXPR_BITWISE_MASK, &mask, sizeof mask);
    nftnl_expr_set(bitwise, NFTNL_EXPR_BITWISE_XOR, &xorValue, sizeof xorValue);
    add(bitwise);
  }

  void bitsSet(std::uint32_t mask) {
    const std::uint32_t zero = 0;
    bitwise(mask, 0);
    compare(NFT_CMP_NEQ, &zero, sizeof zero);
  }

  RuleBuilder& equalsU32(std::uint32_t value) {
    compare(NFT_CMP_EQ, &value, sizeof value);
    return *this;
  }

  Rule rule_;
};

constexpr const char* verdictChain = "verdicts";
constexpr const char* connectionStepChain = "tcp_steps";
constexpr const char* resetChain = "tcp_reset";
constexpr const char* finChain = "tcp_fin";
// The conntrack events a quiet connection tells: its start and its removal; and once it closes,
// its state changes too.
constexpr std::uint32_t quietEvents = (1u << IPCT_NEW) | (1u << IPCT_RELATED) | (1u << IPCT_DESTROY);
constexpr std::uint32_t quietClosingEvents = quietEvents | (1u << IPCT_PROTOINFO);
// Each local uid's bucket of new connections (a meter).
constexpr const char* uidRateSet = "new_flows_per_uid";
constexpr std::uint32_t uidRateSetId = 1;
constexpr std::uint32_t uidRateSetSize = 65536;
constexpr std::uint32_t inboundBlockSetId = 2;
// Two 32-bit words: the transport in the first byte, the port (network order) in the next two.
constexpr std::uint32_t inboundKeyLength = 8;
constexpr std::uint32_t fastPathLeaseSetId = 3;
// nft's type number of a mark, so that `nft list` reads the lease set.
constexpr std::uint32_t markKeyType = 19;
// nft's type numbers of inet_proto . inet_service, so that `nft list` reads the set.
constexpr std::uint32_t inboundKeyType = (12u << 6) | 13u;
// Refused attempts told to the filter at most this often, so a flood is refused unheard.
constexpr std::uint32_t inboundLogPerSecond = 20;
constexpr std::uint32_t inboundLogBurst = 40;

// A TCP packet of a connection judged and let through, and neither refused nor cut since, for
// which every later rule of its hook chain would only accept: established (nothing for the tests
// of new connections), not a verdict's packet coming back, not an answer from port 53 nor a query
// to it (which are copied first). It is accepted where this rule stands, so that an allowed connection's packets
// pass one rule instead of every test before the chain's accept; where it stands, the packet is
// TCP already.
Rule stillAllowed(RuleBuilder rule, const RulesetOptions& options) {
  using namespace netfilter_marks;
  return rule.ctBitsMasked(NFT_CT_MARK, allowed | denied | cut, allowed)
      .ctBitsSet(NFT_CT_STATE, ctStateEstablished)
      .packetMarkMaskedIsNot(verdict_marks::baseMask, options.verdictPacketMarks & verdict_marks::baseMask)
      .sourcePortIsNot(53)
      .destinationPortIsNot(53)
      .verdict(NF_ACCEPT);
}

// The first rule of a hook chain: an allowed connection's TCP packet that opens, finishes and
// resets nothing (the rules of connection steps see those first).
Rule allowedDataRule(std::uint16_t family, const RulesetOptions& options, const char* chain) {
  RuleBuilder rule(family, options.table, chain);
  rule.l4protoIs(IPPROTO_TCP).tcpFlagsMasked(tcpSyn | tcpFin | tcpReset, 0);
  return stillAllowed(std::move(rule), options);
}

// The head of the input chain: a new connection that does not come over loopback to a blocked
// transport and port is refused before the queue ever sees it, TCP with a reset and anything else
// with port unreachable; some of them are told to the log group first.
std::vector<Rule> inboundBlockRules(std::uint16_t family, const RulesetOptions& options) {
  auto rule = [&] {
    RuleBuilder built(family, options.table, "input");
    built.inputInterfaceTypeIsNot(ARPHRD_LOOPBACK)
        .ctBitsSet(NFT_CT_STATE, ctStateNew | ctStateUntracked)
        .protocolAndPortIn(inboundBlockSet, inboundBlockSetId);
    return built;
  };
  std::vector<Rule> rules;
  if (options.inboundLogGroup != 0) {
    rules.push_back(rule().underRate(inboundLogPerSecond, inboundLogBurst).logToGroup(options.inboundLogGroup, 128));
  }
  rules.push_back(rule().l4protoIs(IPPROTO_TCP).rejectWithReset());
  rules.push_back(rule().rejectPortUnreachable(family));
  return rules;
}

// Verdicts finished by the rules, on the packet that a verdict marked and sent back. Whatever
// other mark happens to fall in the range returns to the hook's chain unchanged.
std::vector<Rule> verdictRules(std::uint16_t family, const RulesetOptions& options) {
  const std::string& table = options.table;
  auto rule = [&] { return RuleBuilder(family, table, verdictChain); };
  const std::uint32_t reject = verdict_marks::reject(options.verdictPacketMarks);
  std::vector<Rule> rules;
  rules.push_back(rule().packetMarkIs(reject).l4protoIs(IPPROTO_TCP).rejectWithReset());
  rules.push_back(rule().packetMarkIs(reject).verdict(NF_DROP));
  // The connection's mark is set before any later hook sees the packet (over loopback, the
  // input hook sees it next), so nothing of the connection is queued again.
  for (std::uint32_t index = 0; index < 16; ++index) {
    rules.push_back(
        rule()
            .packetMarkIs(verdict_marks::acceptWith(options.verdictPacketMarks, verdict_marks::connectionMarkOf(index)))
            .setConnectionMarkBits(netfilter_marks::connectionMarkMask, verdict_marks::connectionMarkOf(index))
            .clearPacketMark()
            .verdict(NF_ACCEPT));
  }
  // Untracked: no connection to mark, the packet passes alone.
  rules.push_back(
      rule()
          .packetMarkMasked(verdict_marks::baseMask | 0xf00,
                            (options.verdictPacketMarks & verdict_marks::baseMask) | verdict_marks::acceptCode)
          .clearPacketMark()
          .verdict(NF_ACCEPT));
  return rules;
}

// The rules only TCP packets that open, finish or reset a connection reach (the hook chains jump
// here for them), so that the data packets of a connection pass a single test; a reset or a FIN
// goes on to the rules of its own. Together they keep a TCP connection's closing in its mark (the
// table is then read without the closed ones): a new opening on the tuple starts afresh; a reset,
// or the second end's FIN, closes it. A packet with a reset and a FIN, or a SYN with either, is
// invalid to conntrack and has no connection for these rules to mark.
std::vector<Rule> connectionStepRules(std::uint16_t family, const RulesetOptions& options) {
  using namespace netfilter_marks;
  auto rule = [&] { return RuleBuilder(family, options.table, connectionStepChain); };
  std::vector<Rule> rules;
  rules.push_back(rule().tcpFlagsSet(tcpReset).goTo(resetChain));
  rules.push_back(rule().tcpFlagsSet(tcpFin).goTo(finChain));
  rules.push_back(rule().tcpFlagsMasked(tcpSyn | tcpAck, tcpSyn).setConnectionMarkBits(closingMask, 0).statement());
  // An allowed connection's SYN-ACK (a bare SYN may open a new connection on the tuple).
  rules.push_back(stillAllowed(std::move(rule().tcpFlagsSet(tcpAck)), options));
  return rules;
}

std::vector<Rule> resetRules(std::uint16_t family, const RulesetOptions& options) {
  using namespace netfilter_marks;
  auto rule = [&] { return RuleBuilder(family, options.table, resetChain); };
  std::vector<Rule> rules;
  rules.push_back(rule().setConnectionMarkBits(closed, closed).statement());
  // A quiet connection (see chainRules) tells its state changes from a reset on, among them the
  // CLOSE the filter ends the flow on.
  if (options.quietConnectionSteps) rules.push_back(rule().setConnectionEvents(quietClosingEvents).statement());
  // A reset of a cut or refused connection passes: it is what tells the program, whether the
  // rules of the hook chains sent it or the other end did, and it opens nothing.
  rules.push_back(rule().ctBitsSet(NFT_CT_MARK, cut | denied).verdict(NF_ACCEPT));
  rules.push_back(stillAllowed(rule(), options));
  return rules;
}

std::vector<Rule> finRules(std::uint16_t family, const RulesetOptions& options) {
  using namespace netfilter_marks;
  auto rule = [&] { return RuleBuilder(family, options.table, finChain); };
  std::vector<Rule> rules;
  for (const auto& [direction, own, other] : {std::tuple{IP_CT_DIR_ORIGINAL, finishedOriginal, finishedReply},
                                              std::tuple{IP_CT_DIR_REPLY, finishedReply, finishedOriginal}}) {
    rules.push_back(rule()
                        .connectionDirectionIs(static_cast<std::uint8_t>(direction))
                        .ctBitsSet(NFT_CT_MARK, other)
                        .setConnectionMarkBits(closed, closed)
                        .statement());
    rules.push_back(
        rule().connectionDirectionIs(static_cast<std::uint8_t>(direction)).setConnectionMarkBits(own, own).statement());
  }
  // A quiet connection tells its state changes from the answering end's FIN on: TIME_WAIT comes
  // only once both ends sent theirs, so the opener's FIN alone (the usual first one) adds nothing.
  if (options.quietConnectionSteps) {
    rules.push_back(rule().connectionDirectionIs(IP_CT_DIR_REPLY).setConnectionEvents(quietClosingEvents).statement());
  }
  rules.push_back(stillAllowed(rule(), options));
  return rules;
}

// The rules of one hook's chain, in the order they must be met.
std::vector<Rule> chainRules(std::uint16_t family, const RulesetOptions& options, const char* chain, bool input) {
  using namespace netfilter_marks;
  const std::string& table = options.table;
  auto rule = [&] { return RuleBuilder(family, table, chain); };
  std::vector<Rule> rules;
  // Openings, FINs and resets of TCP first; a packet not accepted there comes back here.
  rules.push_back(rule().l4protoIs(IPPROTO_TCP).tcpFlagsSet(tcpSyn | tcpFin | tcpReset).jump(connectionStepChain));
  if (options.quietConnectionSteps) {
    // A new connection tells conntrack's listeners of its start and its removal only (the rules
    // above add the close to it). Each packet passes here first, and a change made here already
    // counts for the packet's own state change, which conntrack tells when the packet leaves the
    // hook. Forwarded connections and those older than the rules keep every event.
    rules.push_back(rule().ctBitsSet(NFT_CT_STATE, ctStateNew).setConnectionEvents(quietEvents).statement());
  }
  // A connection cut since it was let through: TCP is reset, anything else dropped.
  rules.push_back(rule().ctBitsSet(NFT_CT_MARK, cut).l4protoIs(IPPROTO_TCP).rejectWithReset());
  rules.push_back(rule().ctBitsSet(NFT_CT_MARK, cut).verdict(NF_DROP));
  // A packet a verdict sent back through the chain to be finished here.
  rules.push_back(rule()
                      .packetMarkMasked(verdict_marks::baseMask, options.verdictPacketMarks & verdict_marks::baseMask)
                      .jump(verdictChain));
  // A connection judged and refused.
  rules.push_back(rule().ctBitsSet(NFT_CT_MARK, denied).l4protoIs(IPPROTO_TCP).rejectWithReset());
  rules.push_back(rule().ctBitsSet(NFT_CT_MARK, denied).verdict(NF_DROP));
  // A TCP opening on the tuple of a connection conntrack saw answered is a new connection: after
  // a reset from the server (CLOSE) conntrack keeps the old entry, and with it the old verdict's
  // mark, for the new one. It is queued to be judged, before the DNS copy and the allowed mark
  // can let it by. An opening conntrack has not seen answered yet (a retransmit of a connection
  // just let through) is still new and passes on its mark as before. Over loopback the output
  // hook judged it already and the verdict marked the entry for the input hook.
  auto opening = rule();
  opening.l4protoIs(IPPROTO_TCP)
      .tcpFlagsMasked(tcpSyn | tcpAck | tcpReset | tcpFin, tcpSyn)
      .ctBitsSet(NFT_CT_STATE, ctStateEstablished);
  if (input) opening.inputInterfaceTypeIsNot(ARPHRD_LOOPBACK);
  rules.push_back(opening.queue(options.queue, false, options.queueCount));
  if (input) {
    // Answers of DNS servers are copied for the name cache, also on allowed connections; only
    // replies, so that a new connection from port 53 is still judged. Bypass: no reader, no wait.
    for (const std::uint8_t protocol : {std::uint8_t{IPPROTO_UDP}, std::uint8_t{IPPROTO_TCP}}) {
      rules.push_back(rule()
                          .l4protoIs(protocol)
                          .ctBitsSet(NFT_CT_STATE, ctStateEstablished)
                          .sourcePortIs(53)
                          .queue(options.dnsQueue, true));
    }
  } else {
    // And the queries a TCP stream carries once it is open, which the queue never sees: an answer
    // names nothing unless the query it answers was read on its connection. A copy the reader
    // misses leaves a gap that ends the reading of that stream.
    rules.push_back(rule()
                        .l4protoIs(IPPROTO_TCP)
                        .ctBitsSet(NFT_CT_STATE, ctStateEstablished)
                        .destinationPortIs(53)
                        .queue(options.dnsQueue, true));
  }
  // A connection judged and let through.
  rules.push_back(rule().ctBitsSet(NFT_CT_MARK, allowed).verdict(NF_ACCEPT));
  // A flow the kernel fast path already judged in the connect call: its socket carries the mark
  // (over loopback the input hook sees the same mark). Its connection is marked allowed, as a
  // verdict here marks it, so the host finds it in conntrack's table to count and cut it. The
  // mark counts only while the lease set holds it: the running filter renews it, so the marks of a
  // filter that was killed or stopped, and of any earlier run (whose mark had another epoch),
  // stand in the queue like any new connection.
  if (options.fastPathMark != 0) {
    rules.push_back(rule()
                        .packetMarkIn(fastPathLeaseSet, fastPathLeaseSetId)
                        .setConnectionMarkBits(netfilter_marks::connectionMarkMask, allowed)
                        .verdict(NF_ACCEPT));
  }
  // A uid that opens connections faster than its share of the queue has the rest dropped here,
  // unjudged, so its flood never stands in the queue before other uids' connections. Sockets with
  // a mark of their own are privileged (the filter's relays among them) and pass on; inbound
  // packets name no local socket's uid.
  if (!input && options.newFlowsPerSecondPerUid > 0) {
    rules.push_back(rule()
                        .ctBitsSet(NFT_CT_STATE, ctStateNew | ctStateUntracked)
                        .packetMarkIs(0)
                        .socketUid()
                        .overRateFor(uidRateSet, uidRateSetId, options.newFlowsPerSecondPerUid,
                                     std::max(options.newFlowBurstPerUid, options.newFlowsPerSecondPerUid))
                        .verdict(NF_DROP));
  }
  // A connection not judged yet goes to the queue, with no bypass: without a reader it is dropped.
  // Untracked traffic has no connection to mark and is queued packet by packet. Related packets
  // are not queued: the resets the rules above send are related to the connection they answer.
  for (const std::uint8_t protocol : {std::uint8_t{IPPROTO_TCP}, std::uint8_t{IPPROTO_UDP}}) {
    rules.push_back(rule()
                        .l4protoIs(protocol)
                        .ctBitsSet(NFT_CT_STATE, ctStateNew | ctStateUntracked)
                        .queue(options.queue, false, options.queueCount));
  }
  // Conntrack could not place it: no judged connection stands behind it.
  for (const std::uint8_t protocol : {std::uint8_t{IPPROTO_TCP}, std::uint8_t{IPPROTO_UDP}}) {
    rules.push_back(rule().l4protoIs(protocol).ctBitsSet(NFT_CT_STATE, ctStateInvalid).verdict(NF_DROP));
  }
  return rules;
}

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
