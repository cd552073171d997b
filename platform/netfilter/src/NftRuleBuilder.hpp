#pragma once
// One nftables rule under construction (RuleBuilder) and the conntrack and TCP bits its tests
// name, which the filter's chains are written with.

#include "NftRuleset.hpp"

// clang-format off
#include <arpa/inet.h>
// clang-format on
#include <libnftnl/expr.h>
#include <libnftnl/rule.h>
#include <linux/if_arp.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nf_conntrack_common.h>
#include <linux/netfilter/nf_conntrack_tuple_common.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/xt_NFQUEUE.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace corvane::nft {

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

}  // namespace corvane::nft
