// DNS responses parsed per second, beside two baselines in the same run: copying the message
// bytes (what cutting a datagram costs anyway) and walking every section without decoding
// anything (dnsMessageLength). The gap between the walk and the parse is the cost of decoding
// names, addresses and building the records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/shared/dns/DNSMessage.hpp"

namespace {

std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out.push_back(static_cast<std::uint8_t>(nibble(text[i]) * 16 + nibble(text[i + 1])));
  }
  return out;
}

// A typical answer: two CNAMEs and two A records, names compressed, an EDNS OPT record.
const std::vector<std::uint8_t> cnameChain =
    hex("1a2b8180000100040000000103777777076578616d706c6503636f6d0000010001c00c000500010000012c0022"
        "03777777076578616d706c6506636f6d2d763409656467657375697465036e657400c02d000500010000546000"
        "14056131343232046473637206616b616d6169c04ac05b00010001000000140004172d4359c05b000100010000"
        "00140004172d435a0000292000000000000000");
// Two AAAA answers.
const std::vector<std::uint8_t> aaaa =
    hex("beef81000001000200000000074578616d706c6503434f4d00001c0001c00c001c000100000e1000100000000000"
        "0000000000ffffc0000201c00c001c000100000e10001026062800021fcb07682080daaf6b8b2c");

const std::vector<std::uint8_t>& fixture(std::int64_t index) { return index == 0 ? cnameChain : aaaa; }

void setLabel(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "cname-chain" : "aaaa"); }

void BM_DNSResponse_Parse(benchmark::State& state) {
  const auto& message = fixture(state.range(0));
  for (auto _ : state) {
    auto response = corvane::parseDNSResponse(message);
    benchmark::DoNotOptimize(response);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
  setLabel(state);
}

void BM_DNSResponse_BaselineCopy(benchmark::State& state) {
  const auto& message = fixture(state.range(0));
  for (auto _ : state) {
    corvane::DNSMessageBytes copy(message.begin(), message.end());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
  setLabel(state);
}

void BM_DNSResponse_BaselineWalk(benchmark::State& state) {
  const auto& message = fixture(state.range(0));
  for (auto _ : state) {
    auto length = corvane::dnsMessageLength(message, 0);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
  setLabel(state);
}

// What the sniffer does per inbound UDP chunk: cut the payload, then parse each message.
void BM_DNSResponse_SplitAndParse(benchmark::State& state) {
  const auto& message = fixture(state.range(0));
  for (auto _ : state) {
    for (const auto& part : corvane::splitDNSDatagram(message, 16)) {
      auto response = corvane::parseDNSResponse(part);
      benchmark::DoNotOptimize(response);
    }
  }
  state.SetItemsProcessed(state.iterations());
  setLabel(state);
}

BENCHMARK(BM_DNSResponse_BaselineCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_DNSResponse_BaselineWalk)->Arg(0)->Arg(1);
BENCHMARK(BM_DNSResponse_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_DNSResponse_SplitAndParse)->Arg(0)->Arg(1);

}  // namespace
