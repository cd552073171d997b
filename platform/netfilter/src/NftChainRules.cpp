#include "NftChainRules.hpp"

namespace corvane::nft {
namespace {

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

}  // namespace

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

}  // namespace corvane::nft
