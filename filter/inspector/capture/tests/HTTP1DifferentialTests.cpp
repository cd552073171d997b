// The request parser against h11, an independent strict HTTP/1 reader (Debian's python3-h11): on
// the framings a server may read otherwise and their valid neighbours, the parser either divides
// the bytes into the same requests at the same places, or refuses where h11 still reads on. It
// never reads a request h11 does not see there. Skipped where h11 is not installed.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HTTP1TestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

namespace corvane {
namespace {

constexpr const char* python = "/usr/bin/python3";

// How the parser divides one connection's bytes, in the script's words.
std::vector<std::string> ourBoundaries(const std::string& bytes) {
  HTTP1Parser parser(HTTP1Kind::request, 0);
  std::vector<std::string> out;
  for (const HTTP1Event& event : parser.feed(testing::wireBytes(bytes))) {
    if (event.kind == HTTP1Event::Case::message) {
      const auto& line = *event.message().head.start.request();
      out.push_back(line.method + " " + line.target + " " + std::to_string(event.message().wireBytes));
    } else if (event.kind == HTTP1Event::Case::failed) {
      out.push_back("refused");
    }
  }
  if (parser.state.kind != HTTP1Parser::State::Case::failed &&
      (parser.state.kind != HTTP1Parser::State::Case::head || !parser.line.empty())) {
    out.push_back("incomplete");
  }
  return out;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (!line.empty()) {
    const std::size_t bar = line.find(" | ", at);
    out.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 3;
  }
  return out;
}

TEST(HTTP1Differential, TheParserAgreesWithH11OnRequestBoundariesOrRefuses) {
  if (std::system((std::string(python) + " -c 'import h11' >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "h11 is not installed for " << python << " (Debian package python3-h11).";
  }
  const std::string chunked = "POST /c HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<std::string> cases{
      // Valid neighbours.
      "GET / HTTP/1.1\r\nHost: a\r\n\r\nPOST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nok",
      chunked + "5\r\nhello\r\n0\r\n\r\n",
      chunked + "5;a=b\r\nhello\r\n0\r\nT: 1\r\nU: 2\r\n\r\nGET /next HTTP/1.1\r\nHost: a\r\n\r\n",
      "POST /l HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello",
      "POST /l HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhel",
      // Framings a server may read otherwise.
      "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n"
      "GET /fake-logged HTTP/1.1\r\nHost: a\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 35\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\nGET /fake-logged HTTP/1.1\r\nHost: a\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\nContent-Length: 40\r\n\r\nok"
      "GET /fake-logged HTTP/1.1\r\nHost: a\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\n Content-Length: 40\r\n\r\nGET /fake-logged HTTP/1.1\r\nHost: a\r\n\r\n",
      "GET /fake-logged HTTP/1.1\nHost: a\n\n",
      "GET / HTTP/1.1\r\nHost: a\r\nX: 1\rContent-Length: 3\r\n\r\nabc",
      "POST / HTTP/1.1\r\nHost: a\r\nContent-Length : 3\r\n\r\nabc",
      chunked + "g\r\nhello\r\n0\r\n\r\n",
      chunked + "10000000000000005\r\nhello\r\n0\r\n\r\n",
      chunked + "5 \r\nhello\r\n0\r\n\r\n",
      chunked + "5;a\nhello\r\n0\r\n\r\n",
      chunked + "5\r\nhello\n0\r\n\r\n",
      chunked + "0\r\nT: 1\n\r\n",
  };
  testing::TempFolder folder;
  std::string command = std::string(python) + " " + CORVANE_TEST_DATA_DIR + "/h11_boundaries.py";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::filesystem::path path = folder / std::to_string(i);
    std::ofstream(path, std::ios::binary) << cases[i];
    command += " '" + path.string() + "'";
  }
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  ASSERT_EQ(::pclose(pipe), 0) << output;

  std::istringstream lines(output);
  for (const std::string& bytes : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "h11 gave no answer for " << bytes;
    const std::vector<std::string> theirs = split(line);
    const std::vector<std::string> ours = ourBoundaries(bytes);
    if (ours == theirs) continue;
    // Refusing earlier than h11 is allowed; every request read before must be one h11 read too.
    ASSERT_FALSE(ours.empty()) << bytes;
    EXPECT_EQ(ours.back(), "refused") << bytes << "\nh11: " << line;
    const std::vector<std::string> before(ours.begin(), ours.end() - 1);
    ASSERT_LE(before.size(), theirs.size()) << bytes << "\nh11: " << line;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), theirs.begin())) << bytes << "\nh11: " << line;
  }
}

}  // namespace
}  // namespace corvane
