#include "corvane/app/lan/ReverseDNS.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <set>
#include <thread>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/SecureRandom.hpp"
#include "corvane/shared/dns/DNSMessage.hpp"

namespace corvane {
namespace {

constexpr std::uint16_t typePTR = 12;
constexpr std::size_t maxAnswer = 512;

std::vector<std::string_view> parts(std::string_view text, char separator) {
  std::vector<std::string_view> found;
  while (!text.empty()) {
    const auto at = text.find(separator);
    if (at != 0) found.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return found;
}

std::optional<std::vector<std::uint8_t>> addressBytes(std::string_view address) {
  std::vector<std::uint8_t> bytes;
  for (std::string_view part : parts(address, '.')) {
    std::uint8_t value = 0;
    const auto [end, failure] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (failure == std::errc{} && end == part.data() + part.size()) bytes.push_back(value);
  }
  if (bytes.size() != 4) return std::nullopt;
  return bytes;
}

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> buildPTRQuery(std::string_view address, std::uint16_t id) {
  const std::optional<std::vector<std::uint8_t>> bytes = addressBytes(address);
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> query{
      static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  auto label = [&](std::string_view text) {
    query.push_back(static_cast<std::uint8_t>(text.size()));
    query.insert(query.end(), text.begin(), text.end());
  };
  for (auto byte = bytes->rbegin(); byte != bytes->rend(); ++byte) label(std::to_string(*byte));
  label("in-addr");
  label("arpa");
  query.insert(query.end(), {0, 0, typePTR, 0, 1});
  return query;
}

std::optional<std::string> parsePTRAnswer(std::span<const std::uint8_t> message, std::uint16_t id) {
  if (message.size() < 12 || readU16(message, 0) != id) return std::nullopt;
  if ((message[2] & 0x80) == 0 || (message[3] & 0x0f) != 0) return std::nullopt;
  std::size_t cursor = 12;
  for (std::uint16_t i = 0, n = readU16(message, 4); i < n; ++i) {
    const auto name = readDNSName(message, cursor);
    if (!name || name->second + 4 > message.size()) return std::nullopt;
    cursor = name->second + 4;
  }
  for (std::uint16_t i = 0, n = readU16(message, 6); i < n; ++i) {
    const auto owner = readDNSName(message, cursor);
    if (!owner || owner->second + 10 > message.size()) return std::nullopt;
    const std::size_t fixed = owner->second;
    const std::uint16_t type = readU16(message, fixed);
    const std::size_t length = readU16(message, fixed + 8);
    const std::size_t data = fixed + 10;
    if (data + length > message.size()) return std::nullopt;
    if (type == typePTR) {
      const auto target = readDNSName(message.first(data + length), data);
      if (!target) return std::nullopt;
      return target->first;
    }
    cursor = data + length;
  }
  return std::nullopt;
}

std::optional<std::string> acceptablePTRName(std::string_view name, std::string_view address) {
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  while (name.ends_with('.')) name.remove_suffix(1);
  const std::vector<std::string_view> labels = parts(name, '.');
  if (labels.empty() || name == address) return std::nullopt;
  std::string digits;
  for (char c : name) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::vector<std::string_view> numbers = parts(address, '.');
  std::string joined, reversed;
  for (std::string_view n : numbers) joined += n;
  for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) reversed += *n;
  if (digits.find(joined) != std::string::npos || digits.find(reversed) != std::string::npos) return std::nullopt;
  return std::string(labels.front());
}

std::optional<std::string> lookUpPTR(std::string_view address, std::string_view server, std::uint16_t port,
                                     std::chrono::milliseconds wait) {
  std::uint16_t id = 0;
  while (id == 0) {
    std::uint8_t bytes[2];
    secureRandomBytes(bytes);
    id = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  }
  const std::optional<std::vector<std::uint8_t>> query = buildPTRQuery(address, id);
  if (!query) return std::nullopt;
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  if (::inet_pton(AF_INET, std::string(server).c_str(), &destination.sin_addr) != 1) return std::nullopt;
  const FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::nullopt;
  // Bound before it connects, so the kernel's connect record has the port to file the send under:
  // the filter passes the application's own name queries to the gateway by that record.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  // Connected: the kernel passes on only datagrams from the server's address and port.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) != 0) {
    return std::nullopt;
  }
  if (::send(socket.get(), query->data(), query->size(), MSG_NOSIGNAL) != static_cast<ssize_t>(query->size())) {
    return std::nullopt;
  }
  pollfd ready{socket.get(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
  std::vector<std::uint8_t> answer(maxAnswer);
  const ssize_t got = ::recv(socket.get(), answer.data(), answer.size(), 0);
  if (got <= 0) return std::nullopt;
  answer.resize(static_cast<std::size_t>(got));
  const std::optional<std::string> name = parsePTRAnswer(answer, id);
  if (!name) return std::nullopt;
  return acceptablePTRName(*name, address);
}

ReverseDNSCache::ReverseDNSCache(Resolver resolver) : resolver_(std::move(resolver)) {}

ReverseDNSCache::Resolver ReverseDNSCache::defaultResolver() {
  return [](const std::string& address, const std::string& server) { return lookUpPTR(address, server); };
}

std::map<std::string, std::string> ReverseDNSCache::names(const std::vector<std::string>& addresses,
                                                          const std::optional<std::string>& server, Date now) {
  if (!server) return {};
  std::vector<std::string> asked;
  {
    const std::lock_guard lock(mutex_);
    std::set<std::string> chosen;
    for (const std::string& address : addresses) {
      const auto found = entries_.find(address);
      // An entry from the future counts as fresh.
      if (found != entries_.end() && now - found->second.resolved < ttl) continue;
      if (chosen.insert(address).second) asked.push_back(address);
    }
  }
  // A few workers take the addresses in turn: a sweep of a large network asks hundreds of them.
  std::vector<std::optional<std::string>> results(asked.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < asked.size(); i = next++) results[i] = resolver_(asked[i], *server);
  };
  std::vector<std::thread> workers;
  const std::size_t count = std::min(asked.size(), maxParallelLookUps);
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
  if (count > 0) work();
  for (std::thread& worker : workers) worker.join();
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < asked.size(); ++i) entries_[asked[i]] = Entry{results[i], now};
  std::map<std::string, std::string> found;
  for (const std::string& address : addresses) {
    const auto entry = entries_.find(address);
    if (entry != entries_.end() && entry->second.name) found[address] = *entry->second.name;
  }
  return found;
}

}  // namespace corvane
