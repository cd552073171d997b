// The Inspector's data work in the application: the table's search over 100 000 sessions (parse
// once, one subject per session, as the table lays out), and body decoding of a 1 MiB JSON body
// in gzip, Brotli and zstd beside each library's own one-shot call, which the decoder should stay
// within about a tenth of.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/data/BodyDecoding.hpp"
#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace Q = corvane::InspectorQuery;
namespace B = corvane::BodyDecoding;

std::vector<corvane::InspectorSession> sessions() {
  const char* programs[] = {"/usr/lib/firefox/firefox", "/usr/bin/curl", "/usr/bin/thunderbird",
                            "/usr/share/spotify/spotify"};
  const char* hosts[] = {"api.github.com", "www.example.com", "imap.mail.test", "spclient.wg.spotify.com"};
  std::vector<corvane::InspectorSession> all(100'000);
  for (std::size_t i = 0; i < all.size(); ++i) {
    corvane::InspectorSession& s = all[i];
    s.app.path = programs[i % 4];
    s.remote = {"93.184.216.34", 443, std::nullopt};
    s.serverName = hosts[(i / 4) % 4];
    s.phase = corvane::SessionPhase::complete;
    s.request = corvane::HTTPRequestRecord{"GET", "/v1/items/" + std::to_string(i) + "?page=2", "HTTP/1.1", {}, {}};
    s.response = corvane::HTTPResponseRecord{i % 9 == 0 ? 404 : 200, "", {{"Content-Type", "application/json"}}, {}};
  }
  return all;
}

void searchTheTable(benchmark::State& state) {
  const auto all = sessions();
  std::size_t kept = 0;
  for (auto _ : state) {
    const Q::Query query = Q::parse("host:api status:>=400 OR app:curl -path:/v1/items/7");
    const Q::Needs needs = query.needs();
    kept = 0;
    for (const auto& session : all) kept += query.matches(Q::subject(session, needs));
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(searchTheTable)->Unit(benchmark::kMillisecond);

// A query that reads the type and the status word too, so every subject is made whole.
void searchByTypeAndStatusWord(benchmark::State& state) {
  const auto all = sessions();
  std::size_t kept = 0;
  for (auto _ : state) {
    const Q::Query query = Q::parse("type:json status:\"Not Found\" OR host:example");
    const Q::Needs needs = query.needs();
    kept = 0;
    for (const auto& session : all) kept += query.matches(Q::subject(session, needs));
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(searchByTypeAndStatusWord)->Unit(benchmark::kMillisecond);

Bytes body() {
  std::string text = "[";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i * 7919 % 10007) +
            "\",\"price\":" + std::to_string(i % 97) + ".5},";
  }
  text += "{}]";
  return {text.begin(), text.end()};
}

Bytes gzipped(const Bytes& data) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, data.size()));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

void decodeGzip(benchmark::State& state) {
  const Bytes plain = body();
  const Bytes coded = gzipped(plain);
  for (auto _ : state) benchmark::DoNotOptimize(B::decodeContent(coded, "gzip"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(decodeGzip);

void oneShotGzip(benchmark::State& state) {
  const Bytes plain = body();
  const Bytes coded = gzipped(plain);
  for (auto _ : state) {
    Bytes out(plain.size());
    z_stream s{};
    inflateInit2(&s, 31);
    s.next_in = const_cast<Bytef*>(coded.data());
    s.avail_in = static_cast<uInt>(coded.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    inflate(&s, Z_FINISH);
    inflateEnd(&s);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(oneShotGzip);

void decodeBrotli(benchmark::State& state) {
  const Bytes plain = body();
  Bytes coded(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t size = coded.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, plain.size(), plain.data(), &size, coded.data());
  coded.resize(size);
  for (auto _ : state) benchmark::DoNotOptimize(B::decodeContent(coded, "br"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(decodeBrotli);

void oneShotBrotli(benchmark::State& state) {
  const Bytes plain = body();
  Bytes coded(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t size = coded.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, plain.size(), plain.data(), &size, coded.data());
  coded.resize(size);
  for (auto _ : state) {
    Bytes out(plain.size());
    std::size_t outSize = out.size();
    BrotliDecoderDecompress(coded.size(), coded.data(), &outSize, out.data());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(oneShotBrotli);

Bytes zstdCoded(const Bytes& plain) {
  Bytes coded(ZSTD_compressBound(plain.size()));
  coded.resize(ZSTD_compress(coded.data(), coded.size(), plain.data(), plain.size(), 3));
  return coded;
}

void decodeZstd(benchmark::State& state) {
  const Bytes plain = body();
  const Bytes coded = zstdCoded(plain);
  for (auto _ : state) benchmark::DoNotOptimize(B::decodeContent(coded, "zstd"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(decodeZstd);

void oneShotZstd(benchmark::State& state) {
  const Bytes plain = body();
  const Bytes coded = zstdCoded(plain);
  for (auto _ : state) {
    Bytes out(plain.size());
    benchmark::DoNotOptimize(ZSTD_decompress(out.data(), out.size(), coded.data(), coded.size()));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(oneShotZstd);

}  // namespace

namespace {

// The two halves of the search apart: making the subjects, and matching prepared ones.
void makeSubjects(benchmark::State& state) {
  const auto all = sessions();
  for (auto _ : state) {
    for (const auto& session : all) benchmark::DoNotOptimize(Q::subject(session));
  }
}
BENCHMARK(makeSubjects)->Unit(benchmark::kMillisecond);

void matchSubjects(benchmark::State& state) {
  const auto all = sessions();
  std::vector<Q::Subject> subjects;
  for (const auto& session : all) subjects.push_back(Q::subject(session));
  const Q::Query query = Q::parse("host:api status:>=400 OR app:curl -path:/v1/items/7");
  for (auto _ : state) {
    std::size_t kept = 0;
    for (const auto& subject : subjects) kept += query.matches(subject);
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(matchSubjects)->Unit(benchmark::kMillisecond);

}  // namespace
