// The conntrack attribute of a queued packet, read in place, against libnetfilter_conntrack's
// reading of the same bytes (what the queue reader used before).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libmnl/libmnl.h>
#include <libnetfilter_conntrack/libnetfilter_conntrack.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../src/ConntrackTable.hpp"
#include "../src/PacketQueue.hpp"

namespace corvane {
namespace {

struct Entry {
  std::uint8_t family = AF_INET;
  std::uint8_t protocol = IPPROTO_TCP;
  const char* source = "10.0.0.2";
  const char* destination = "93.184.216.34";
  std::uint16_t sourcePort = 50000;
  std::uint16_t destinationPort = 443;
  std::optional<std::uint32_t> id;
};

// A queue message holding only an NFQA_CT nest of the entry's attributes, as the kernel sends them.
class Message {
 public:
  explicit Message(const Entry& entry) : buffer_(MNL_SOCKET_BUFFER_SIZE) {
    std::unique_ptr<nf_conntrack, void (*)(nf_conntrack*)> ct(nfct_new(), nfct_destroy);
    nfct_set_attr_u8(ct.get(), ATTR_L3PROTO, entry.family);
    nfct_set_attr_u8(ct.get(), ATTR_L4PROTO, entry.protocol);
    unsigned char source[16] = {}, destination[16] = {};
    EXPECT_EQ(::inet_pton(entry.family, entry.source, source), 1);
    EXPECT_EQ(::inet_pton(entry.family, entry.destination, destination), 1);
    if (entry.family == AF_INET) {
      nfct_set_attr(ct.get(), ATTR_IPV4_SRC, source);
      nfct_set_attr(ct.get(), ATTR_IPV4_DST, destination);
    } else {
      nfct_set_attr(ct.get(), ATTR_IPV6_SRC, source);
      nfct_set_attr(ct.get(), ATTR_IPV6_DST, destination);
    }
    if (entry.protocol == IPPROTO_TCP || entry.protocol == IPPROTO_UDP) {
      nfct_set_attr_u16(ct.get(), ATTR_PORT_SRC, htons(entry.sourcePort));
      nfct_set_attr_u16(ct.get(), ATTR_PORT_DST, htons(entry.destinationPort));
    } else {
      nfct_set_attr_u8(ct.get(), ATTR_ICMP_TYPE, 8);
      nfct_set_attr_u8(ct.get(), ATTR_ICMP_CODE, 0);
      nfct_set_attr_u16(ct.get(), ATTR_ICMP_ID, htons(7));
    }

    // The entry's attributes as ctnetlink writes them, then moved into the queue message's nest.
    std::vector<char> scratch(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr* built = mnl_nlmsg_put_header(scratch.data());
    mnl_nlmsg_put_extra_header(built, sizeof(nfgenmsg));
    EXPECT_EQ(nfct_nlmsg_build(built, ct.get()), 0);
    const std::size_t offset = mnl_nlmsg_size(sizeof(nfgenmsg));
    const char* attributes = reinterpret_cast<const char*>(built) + offset;
    const std::size_t length = built->nlmsg_len - offset;

    header_ = mnl_nlmsg_put_header(buffer_.data());
    auto* general = static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(header_, sizeof(nfgenmsg)));
    general->nfgen_family = entry.family;
    nest_ = mnl_attr_nest_start(header_, NFQA_CT);
    std::memcpy(mnl_nlmsg_get_payload_tail(header_), attributes, length);
    header_->nlmsg_len += static_cast<std::uint32_t>(MNL_ALIGN(length));
    // The library writes no id (a request names entries by tuple); the kernel's glue does.
    if (entry.id) mnl_attr_put_u32(header_, CTA_ID, htonl(*entry.id));
    mnl_attr_nest_end(header_, nest_);
  }

  const nlattr* conntrack() const { return nest_; }

  // What libnetfilter_conntrack reads in the same bytes.
  nfqueue::PacketConntrack byLibrary(std::uint8_t family) const {
    nfqueue::PacketConntrack read;
    std::unique_ptr<nf_conntrack, void (*)(nf_conntrack*)> ct(nfct_new(), nfct_destroy);
    if (nfct_payload_parse(mnl_attr_get_payload(nest_), mnl_attr_get_payload_len(nest_), family, ct.get()) < 0) {
      return read;
    }
    if (nfct_attr_is_set(ct.get(), ATTR_ID) > 0) read.id = nfct_get_attr_u32(ct.get(), ATTR_ID);
    read.original = conntrack::originalTuple(ct.get());
    return read;
  }

 private:
  std::vector<char> buffer_;
  nlmsghdr* header_ = nullptr;
  nlattr* nest_ = nullptr;
};

std::string text(const std::optional<ConnectionTuple>& tuple) {
  if (!tuple) return "none";
  char source[INET6_ADDRSTRLEN] = {}, destination[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(tuple->family, tuple->source.data(), source, sizeof source);
  ::inet_ntop(tuple->family, tuple->destination.data(), destination, sizeof destination);
  return std::to_string(tuple->protocol) + " " + source + ":" + std::to_string(tuple->sourcePort) + " > " +
         destination + ":" + std::to_string(tuple->destinationPort);
}

TEST(PacketConntrack, ReadsTheIdAndTheOriginalTupleAsTheLibraryDoes) {
  struct Case {
    const char* name;
    Entry entry;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"TCP over IPv4 with its id",
       {AF_INET, IPPROTO_TCP, "10.0.0.2", "93.184.216.34", 50000, 443, 0x8a0b0c0du},
       "6 10.0.0.2:50000 > 93.184.216.34:443"},
      {"UDP over IPv6 without an id",
       {AF_INET6, IPPROTO_UDP, "2001:db8::1", "2001:db8::53", 40000, 53, std::nullopt},
       "17 2001:db8::1:40000 > 2001:db8::53:53"},
      {"highest ports, id 1",
       {AF_INET, IPPROTO_UDP, "192.0.2.1", "198.51.100.255", 65535, 65534, 1u},
       "17 192.0.2.1:65535 > 198.51.100.255:65534"},
      {"ICMP: an id and no tuple", {AF_INET, IPPROTO_ICMP, "10.0.0.2", "10.0.0.1", 0, 0, 77u}, "none"},
  };
  for (const Case& c : cases) {
    const Message message(c.entry);
    const nfqueue::PacketConntrack read = nfqueue::packetConntrack(message.conntrack(), c.entry.family);
    const nfqueue::PacketConntrack library = message.byLibrary(c.entry.family);
    EXPECT_EQ(read.id, c.entry.id) << c.name;
    EXPECT_EQ(read.id, library.id) << c.name;
    EXPECT_EQ(text(read.original), c.expected) << c.name;
    EXPECT_EQ(text(read.original), text(library.original)) << c.name;
    if (read.original && library.original) {
      EXPECT_EQ(*read.original, *library.original) << c.name;
    }
  }
}

TEST(PacketConntrack, AnEntryReadUnderAnotherFamilyOrAnEmptyNestHasNoTuple) {
  // The message's family decides which addresses are read: an IPv4 entry under another family
  // names no tuple rather than a wrong one.
  const Message v4(Entry{});
  EXPECT_EQ(text(nfqueue::packetConntrack(v4.conntrack(), AF_INET6).original), "none");
  EXPECT_EQ(text(nfqueue::packetConntrack(v4.conntrack(), AF_UNSPEC).original), "none");

  // An empty nest: nothing read, nothing made up.
  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  nlmsghdr* header = mnl_nlmsg_put_header(buffer.data());
  nlattr* nest = mnl_attr_nest_start(header, NFQA_CT);
  mnl_attr_nest_end(header, nest);
  const nfqueue::PacketConntrack empty = nfqueue::packetConntrack(nest, AF_INET);
  EXPECT_FALSE(empty.id);
  EXPECT_FALSE(empty.original);
}

}  // namespace
}  // namespace corvane
