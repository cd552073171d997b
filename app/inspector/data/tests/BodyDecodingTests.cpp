// Body decoding with the real encoders: each coding and its header forms, gzip headers with their
// optional fields, zlib-wrapped and raw deflate, cut and concatenated streams, the output bound,
// refused zstd windows, and when decoded bytes count as text.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/data/BodyDecoding.hpp"

namespace corvane {
namespace {

namespace B = BodyDecoding;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

// windowBits: 31 gzip, 15 zlib, -15 raw.
Bytes deflated(const Bytes& data, int windowBits) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&s, data.size()) + 64);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

Bytes brotli(const Bytes& data) {
  Bytes out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(), data.data(), &size, out.data()));
  out.resize(size);
  return out;
}

Bytes zstd(const Bytes& data, int windowLog = 0) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  if (windowLog) {
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
  }
  Bytes out(ZSTD_compressBound(data.size()));
  const std::size_t size = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
  EXPECT_FALSE(ZSTD_isError(size));
  out.resize(size);
  ZSTD_freeCCtx(c);
  return out;
}

Bytes sample() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "{\"item\":" + std::to_string(i) + ",\"name\":\"caf\u00e9\"},";
  return bytes(text);
}

CapturedBody captured(Bytes data) {
  const auto size = static_cast<std::int64_t>(data.size());
  return {size, std::nullopt, std::move(data)};
}

std::vector<HTTPHeader> coded(std::string coding) { return {{"content-encoding", std::move(coding)}}; }

TEST(BodyDecoding, EachCodingByItsHeader) {
  const Bytes plain = sample();
  struct Case {
    const char* header;
    Bytes body;
    bool decoded;
  };
  const std::vector<Case> cases{
      {"gzip", deflated(plain, 31), true},
      {"GZIP ", deflated(plain, 31), true},
      {"x-gzip", deflated(plain, 31), true},
      {"deflate", deflated(plain, 15), true},
      {"\tDeflate", deflated(plain, -15), true},
      {"br", brotli(plain), true},
      {"zstd", zstd(plain), true},
      {"gzip, br", deflated(plain, 31), false},
      {"compress", brotli(plain), false},
      {"zstd", brotli(plain), false},
      {"br", zstd(plain), false},
      {"identity", plain, false},
      {"gzip", plain, false},
  };
  for (const Case& c : cases) {
    const B::Body body = B::decodedBody(captured(c.body), coded(c.header));
    EXPECT_EQ(body.decoded, c.decoded) << c.header;
    EXPECT_EQ(body.bytes, c.decoded ? plain : c.body) << c.header;
    EXPECT_TRUE(body.complete) << c.header;
  }
  const Bytes raw = deflated(plain, 31);
  EXPECT_EQ(B::decodedBody(captured(raw), {}).bytes, raw);
  EXPECT_EQ(B::decodedBody(captured({}), coded("gzip")).bytes, Bytes{});
}

// A gzip member built by hand around raw DEFLATE data, with the optional header fields.
Bytes gzipMember(const Bytes& data, std::uint8_t flags) {
  Bytes out{0x1F, 0x8B, 0x08, flags, 0, 0, 0, 0, 0, 3};
  if (flags & 0x04) out.insert(out.end(), {3, 0, 'a', 'b', 'c'});
  if (flags & 0x08) out.insert(out.end(), {'f', '.', 'j', 's', 0});
  if (flags & 0x10) out.insert(out.end(), {'h', 'i', 0});
  if (flags & 0x02) out.insert(out.end(), {0xAB, 0xCD});
  const Bytes body = deflated(data, -15);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), 8, 0);  // trailer, never checked
  return out;
}

TEST(BodyDecoding, GzipHeadersMembersAndCuts) {
  const Bytes plain = sample();
  for (const std::uint8_t flags : {0x00, 0x08 | 0x10, 0x04 | 0x02, 0x1E}) {
    EXPECT_EQ(B::decodeContent(gzipMember(plain, flags), "gzip"), (B::Decoded{plain, true})) << int(flags);
  }
  EXPECT_EQ(B::gzipPayloadStart(gzipMember(plain, 0x08 | 0x10)), 10u + 5 + 3);
  EXPECT_EQ(B::gzipPayloadStart(gzipMember(plain, 0x04 | 0x02)), 10u + 5 + 2);
  EXPECT_EQ(B::gzipPayloadStart(Bytes{0x1F, 0x8B, 0x07, 0, 0, 0, 0, 0, 0, 3, 1}), std::nullopt);
  EXPECT_EQ(B::gzipPayloadStart(Bytes{0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3}), std::nullopt);
  EXPECT_EQ(B::gzipPayloadStart(Bytes{0x1F, 0x8B, 0x08, 0x04, 0, 0, 0, 0, 0, 3, 0xFF}), std::nullopt);

  Bytes two = deflated(bytes("first"), 31);
  const Bytes second = deflated(bytes("second"), 31);
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(B::decodeContent(two, "gzip"), (B::Decoded{bytes("first"), true}));

  // A capture cut in the middle gives what decodes before the cut, marked as not whole.
  const Bytes whole = deflated(plain, 31);
  CapturedBody cut{static_cast<std::int64_t>(whole.size()), std::nullopt, Bytes(whole.begin(), whole.begin() + 400)};
  const B::Body partial = B::decodedBody(cut, coded("gzip"));
  EXPECT_TRUE(partial.decoded);
  EXPECT_FALSE(partial.complete);
  ASSERT_FALSE(partial.bytes.empty());
  EXPECT_TRUE(std::equal(partial.bytes.begin(), partial.bytes.end(), plain.begin()));
  CapturedBody header{static_cast<std::int64_t>(whole.size()), std::nullopt, Bytes(whole.begin(), whole.begin() + 6)};
  const B::Body unchanged = B::decodedBody(header, coded("gzip"));
  EXPECT_FALSE(unchanged.decoded);
  EXPECT_FALSE(unchanged.complete);
  EXPECT_EQ(unchanged.bytes, header.data);
}

TEST(BodyDecoding, CutBrotliAndZstdStreamsSayTheyStoppedEarly) {
  // Several blocks, so that the first half of the stream holds whole ones.
  Bytes plain;
  const Bytes one = sample();
  for (int i = 0; i < 12; ++i) plain.insert(plain.end(), one.begin(), one.end());
  std::uint32_t x = 7;
  for (std::size_t i = 0; i < plain.size(); i += 3)
    plain[i] = static_cast<std::uint8_t>('a' + ((x = x * 69069 + 1) >> 28));
  for (const auto& [name, stream] : {std::pair{"br", brotli(plain)}, std::pair{"zstd", zstd(plain)}}) {
    const Bytes half(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    const std::optional<B::Decoded> decoded = B::decodeContent(half, name);
    ASSERT_TRUE(decoded) << name;
    {
      EXPECT_FALSE(decoded->complete) << name;
      EXPECT_LT(decoded->bytes.size(), plain.size()) << name;
      EXPECT_TRUE(std::equal(decoded->bytes.begin(), decoded->bytes.end(), plain.begin())) << name;
    }
  }
}

TEST(BodyDecoding, OutputStopsPastTheBoundAndLargeZstdWindowsAreRefused) {
  const Bytes zeros(20u << 20, 0);
  for (const auto& [name, stream] :
       {std::pair{"gzip", deflated(zeros, 31)}, std::pair{"br", brotli(zeros)}, std::pair{"zstd", zstd(zeros)}}) {
    const std::optional<B::Decoded> decoded = B::decodeContent(stream, name);
    ASSERT_TRUE(decoded) << name;
    EXPECT_GT(decoded->bytes.size(), B::outputBound) << name;
    EXPECT_LE(decoded->bytes.size(), B::outputBound + B::stepBytes) << name;
    EXPECT_FALSE(decoded->complete) << name;
  }
  Bytes noise(40u << 20);
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  // A 32 MiB window: the frame header asks for more than the cap, so nothing is decoded.
  const Bytes wide = zstd(noise, 25);
  EXPECT_EQ(B::decodeContent(wide, "zstd"), std::nullopt);
  EXPECT_EQ(B::decodedBody(captured(wide), coded("zstd")).bytes, wide);
}

TEST(BodyDecoding, ZlibAndRawDeflateGiveTheSameBytesAndEmptyStreamsNoText) {
  const Bytes plain = sample();
  EXPECT_EQ(B::decodeContent(deflated(plain, 15), "deflate"), B::decodeContent(deflated(plain, -15), "deflate"));
  const Bytes empty = deflated({}, 31);
  const B::Body body = B::decodedBody(captured(empty), coded("gzip"));
  EXPECT_TRUE(body.decoded);
  EXPECT_TRUE(body.bytes.empty());
  EXPECT_EQ(B::decodedBodyText(captured(empty), coded("gzip")), std::nullopt);
  EXPECT_EQ(B::inflate({}, B::Algorithm::brotli), std::nullopt);
}

TEST(BodyDecoding, TextWhenFewerThanOneScalarInTwentyWasReplaced) {
  const auto withBad = [](int bad) {
    std::string text(static_cast<std::size_t>(100 - bad), 'a');
    for (int i = 0; i < bad; ++i) text += '\xFF';
    return captured(bytes(text));
  };
  const std::optional<std::string> four = B::decodedBodyText(withBad(4), {});
  ASSERT_TRUE(four);
  EXPECT_EQ(B::replacementScalars(*four), "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(B::decodedBodyText(withBad(5), {}), std::nullopt);
  // Valid text holding U+FFFD itself passes the strict decode first.
  const std::string replacement = "\uFFFD\uFFFD\uFFFD ok";
  EXPECT_EQ(B::decodedBodyText(captured(bytes(replacement)), {}), replacement);
  const Bytes plain = sample();
  EXPECT_EQ(B::decodedBodyText(captured(deflated(plain, 31)), coded("gzip")), std::string(plain.begin(), plain.end()));
  EXPECT_EQ(B::decodedBodyText({}, {}), std::nullopt);
}

}  // namespace
}  // namespace corvane
