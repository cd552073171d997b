#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {
namespace {

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  // Text with a NUL byte is hashed in full, not up to the NUL.
  for (const Case& c : cases) {
    EXPECT_EQ(hexLower(Sha256::of(c.input)), c.digest) << c.input.size();
  }
}

TEST(Sha256, StreamedEqualsOneShot) {
  std::vector<std::uint8_t> data(100003);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
  const Sha256Digest whole = Sha256::of(data);
  for (std::size_t chunk : {1u, 63u, 64u, 65u, 4096u, 100003u}) {
    Sha256 hash;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
      hash.update(std::span(data).subspan(at, std::min(chunk, data.size() - at)));
    }
    hash.update(std::string_view());  // an empty update changes nothing
    EXPECT_EQ(hash.finish(), whole) << chunk;
  }
  const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
  EXPECT_EQ(Sha256::of(text), whole);
}

TEST(Sha256, UseAfterEndIsRefused) {
  Sha256 hash;
  hash.update("abc");
  EXPECT_EQ(hexLower(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THROW(hash.update("more"), std::logic_error);
  EXPECT_THROW(hash.finish(), std::logic_error);
}

TEST(Sha256, HexIsLowerCaseTwoDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0a, 0xab, 0xff};
  EXPECT_EQ(hexLower(bytes), "000aabff");
  EXPECT_EQ(hexLower({}), "");
}

TEST(Sha256, HexBytesGiveOneTextPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF};
  EXPECT_EQ(hexBytes(bytes), (std::vector<std::string>{"00", "0a", "ff"}));
  EXPECT_TRUE(hexBytes({}).empty());
  EXPECT_EQ(sha256Hex(Sha256::of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, FileDigestsMatchTheBytesAcrossChunks) {
  testing::TempFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"small", "abc"},
      // Just past three whole chunks, so the last chunk is one byte.
      {"chunks", std::string((std::size_t{3} << 20) + 1, '\x5a')},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = folder.path() / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(sha256OfFile(path), hexLower(Sha256::of(c.bytes))) << c.name;
  }
  EXPECT_EQ(sha256OfFile(folder.path() / "missing"), std::nullopt);
  // A folder opens but every read of it fails.
  EXPECT_EQ(sha256OfFile(folder.path()), std::nullopt);
}

TEST(Sha256, ReadFailingPartWayGivesNoDigest) {
  // A stream socket whose peer closed with data of its own unread: the bytes already sent arrive,
  // then the next read fails with a reset.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string sent(300000, 'x');
  std::size_t written = 0;
  while (written < 100000) {
    const ssize_t n = ::write(pair[0], sent.data() + written, 100000 - written);
    ASSERT_GT(n, 0);
    written += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(::write(pair[1], "unread", 6), 6);
  ::close(pair[0]);
  char probe[1];
  ASSERT_EQ(::recv(pair[1], probe, 1, MSG_PEEK), 1) << "the sent bytes come first";
  EXPECT_EQ(sha256OfDescriptor(pair[1]), std::nullopt);
  ::close(pair[1]);
}

}  // namespace
}  // namespace corvane
