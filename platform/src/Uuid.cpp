#include "corvane/platform/Uuid.hpp"

#include <openssl/rand.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include <cstring>
#include <random>
#include <stdexcept>

namespace corvane {
namespace {

// Each byte's hexadecimal digit value, or -1: one look-up per digit, as ids are read by the
// hundred thousand when a large Composer file loads.
constexpr std::array<std::int8_t, 256> hexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  return values;
}();

int hexValue(char c) { return hexValues[static_cast<unsigned char>(c)]; }

// Counted up in every child fork makes, before fork returns there: a page drawn under another
// count was drawn in a parent.
std::atomic<std::uint64_t> forks{1};

void countFork() { forks.fetch_add(1, std::memory_order_relaxed); }

// Which process the calling thread runs in, as far as its pages go: the fork count, or where no
// fork handler could be set, the pid (a system call per id, which the count spares).
std::uint64_t processStamp() {
  static const bool counted = ::pthread_atfork(nullptr, nullptr, countFork) == 0;
  if (counted) return forks.load(std::memory_order_relaxed);
  return static_cast<std::uint64_t>(::getpid()) << 32;
}

// Random bytes for ids, drawn from the secure source a page at a time: an id per relayed request
// must not cost a locked call into the generator each. The page belongs to one thread and one
// process: a forked child draws afresh, never the bytes its parent hands out too.
bool drawIdBytes(std::uint8_t* out, std::size_t size) {
  struct Page {
    std::uint64_t owner = 0;
    std::size_t used = 0;
    std::array<std::uint8_t, 4096> bytes{};
  };
  thread_local Page page;
  const std::uint64_t self = processStamp();
  if (page.owner != self || page.used + size > page.bytes.size()) {
    if (RAND_bytes(page.bytes.data(), static_cast<int>(page.bytes.size())) != 1) return false;
    page.owner = self;
    page.used = 0;
  }
  std::memcpy(out, page.bytes.data() + page.used, size);
  // What was handed out is not kept.
  std::memset(page.bytes.data() + page.used, 0, size);
  page.used += size;
  return true;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  // Where each byte's two digits stand in the 8-4-4-4-12 form.
  static constexpr std::array<std::uint8_t, 16> at = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  Uuid id;
  int bad = 0;
  for (std::size_t byte = 0; byte < 16; ++byte) {
    const int hi = hexValue(text[at[byte]]);
    const int lo = hexValue(text[at[byte] + 1u]);
    bad |= hi | lo;
    id.bytes[byte] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (bad < 0) return std::nullopt;
  return id;
}

Uuid Uuid::random() {
  Uuid id;
  if (!drawIdBytes(id.bytes.data(), id.bytes.size())) {
    // The secure source failing is not something a caller can mend; fall back to the OS one.
    std::random_device device;
    for (auto& b : id.bytes) b = static_cast<std::uint8_t>(device());
  }
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

std::string Uuid::text() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace corvane

std::size_t std::hash<corvane::Uuid>::operator()(const corvane::Uuid& id) const noexcept {
  std::uint64_t a, b;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
