// A HAR file as the export writes it, read back by another program: python3's json module checks
// HAR 1.2's required members, that each body coding (gzip, deflate, br, zstd) came out decoded,
// and that the bearer token is masked unless kept.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/inspector/data/HARExport.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflated(const std::string& text, int windowBits) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&s, text.size()) + 64);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

Bytes coded(const std::string& text, const std::string& coding) {
  if (coding == "gzip") return deflated(text, 31);
  if (coding == "deflate") return deflated(text, 15);
  Bytes out;
  if (coding == "br") {
    out.resize(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
  } else {
    out.resize(ZSTD_compressBound(text.size()));
    const std::size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
  }
  return out;
}

constexpr const char* checker = R"(
import json, sys
path, keep, token = sys.argv[1], sys.argv[2] == "1", sys.argv[3]
text = open(path, encoding="utf-8").read()
har = json.loads(text)
log = har["log"]
assert log["version"] == "1.2", log["version"]
assert set(log["creator"]) >= {"name", "version"}
required = {
  "entry": {"startedDateTime", "time", "request", "response", "cache", "timings"},
  "request": {"method", "url", "httpVersion", "cookies", "headers", "queryString", "headersSize", "bodySize"},
  "response": {"status", "statusText", "httpVersion", "cookies", "headers", "content", "redirectURL",
               "headersSize", "bodySize"},
  "content": {"size", "mimeType"},
  "timings": {"send", "wait", "receive"},
}
codings = []
for entry in log["entries"]:
  missing = required["entry"] - set(entry)
  missing |= required["request"] - set(entry["request"])
  missing |= required["response"] - set(entry["response"])
  missing |= required["content"] - set(entry["response"]["content"])
  missing |= required["timings"] - set(entry["timings"])
  assert not missing, missing
  for pair in entry["request"]["headers"] + entry["response"]["headers"]:
    assert set(pair) >= {"name", "value"}
  body = json.loads(entry["response"]["content"]["text"])
  assert body["items"][2]["name"] == "caf\u00e9", body
  codings.append(body["coding"])
  sent = {h["name"]: h["value"] for h in entry["request"]["headers"]}["Authorization"]
  assert (token in sent) == keep, sent
assert (token in text) == keep
print(",".join(codings))
)";

TEST(HARFile, PythonReadsTheRequiredMembersAndEachBodyDecoded) {
  corvane::testing::TempFolder folder;
  const std::string token = std::string("Zq8Lm3Np7R") + "t2Vx6Bc1Dg4Hj9Kw";
  std::vector<InspectorSession> sessions;
  std::int64_t sequence = 0;
  for (const std::string coding : {"gzip", "deflate", "br", "zstd"}) {
    const std::string json = R"({"coding":")" + coding +
                             R"(","items":[{"name":"a"},{"name":"b/c \"quoted\""},{"name":"caf\u00e9"}],"pad":")" +
                             std::string(3000, 'x') + "\"}";
    InspectorSession s;
    s.id = Uuid::random();
    s.sequence = ++sequence;
    s.started = Date::fromUnix(1741083630.5 + static_cast<double>(sequence));
    s.app.path = "/usr/bin/curl";
    s.remote = {"192.0.2.10", 443, std::nullopt};
    s.serverName = "api.example.test";
    s.scheme = "https";
    s.phase = SessionPhase::complete;
    s.timing = {0.001, 0.004, 0.005, 0.02, 0.03};
    s.request = HTTPRequestRecord{"GET",
                                  "/v1/items?coding=" + coding,
                                  "HTTP/1.1",
                                  {{"Host", "api.example.test"},
                                   {"Authorization", "Bearer " + token},
                                   {"Accept-Encoding", "deflate, gzip, br, zstd"}},
                                  {}};
    const Bytes body = coded(json, coding);
    s.response = HTTPResponseRecord{200,
                                    "OK",
                                    {{"Content-Type", "application/json"}, {"Content-Encoding", coding}},
                                    {static_cast<std::int64_t>(body.size()), std::nullopt, body}};
    sessions.push_back(s);
  }
  for (const bool keep : {false, true}) {
    const std::filesystem::path file = folder / (keep ? "kept.har" : "masked.har");
    {
      std::ofstream out(file, std::ios::binary);
      ASSERT_TRUE(HARExport::write(sessions, keep, "1.0", [&](std::string_view piece) {
                    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                  }).has_value());
    }
    auto checked = Subprocess::run("/usr/bin/python3", {"-c", checker, file.string(), keep ? "1" : "0", token});
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->exitStatus, 0) << checked->errorOutput;
    EXPECT_EQ(checked->output, "gzip,deflate,br,zstd\n") << keep;
  }
}

}  // namespace
}  // namespace corvane
