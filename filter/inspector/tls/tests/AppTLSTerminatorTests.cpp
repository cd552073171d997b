// The program-facing TLS end on its own, driven by a real client session in memory: each side's
// writer is held back until the other side took its bytes (one chunk in flight, nothing piles
// up), and the program's end of stream ends the decrypted stream after what it had sent.

#include "corvane/filter/inspector/tls/AppTLSTerminator.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "InspectorTestAuthority.hpp"
#include "MemoryTLSClient.hpp"
#include "TempFolder.hpp"

namespace corvane {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::textOf;

class AppTLSTerminatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto identity = authority.leaf("shop.example");
    ASSERT_TRUE(identity.has_value());
    auto made = AppTLSTerminator::make(*identity, io.get_executor());
    ASSERT_TRUE(made.has_value()) << made.error();
    terminator = *made;
    terminator->setHandshakeHandler([this](std::optional<AppTLSTerminator::HandshakeError> error) {
      handshakeEnded = true;
      handshakeError = error;
    });
  }
  void settle() {
    io.restart();
    io.poll();
  }
  // The program writes `bytes` into the terminator; gives whether the write completed.
  std::shared_ptr<bool> programWrites(Bytes bytes) {
    auto done = std::make_shared<bool>(false);
    terminator->programSide()->write(std::move(bytes), [done](std::optional<NetworkError> error) {
      EXPECT_FALSE(error);
      *done = true;
    });
    settle();
    return done;
  }
  void handshake() {
    programWrites(client.output());
    std::optional<Bytes> flight;
    terminator->programSide()->read([&](std::optional<Bytes> bytes, std::optional<NetworkError>) { flight = bytes; });
    settle();
    ASSERT_TRUE(flight);
    client.input(*flight);
    ASSERT_TRUE(client.connected());
    programWrites(client.output());
    ASSERT_TRUE(handshakeEnded);
    ASSERT_FALSE(handshakeError);
  }

  corvane::testing::TempFolder folder;
  testing::TestAuthority authority{folder / "keychain", folder / "inspector", "Terminator Test"};
  asio::io_context io;
  AppTLSTerminatorPtr terminator;
  testing::MemoryTLSClient client{"shop.example", {"http/1.1"}, authority.rootPEM};
  bool handshakeEnded = false;
  std::optional<AppTLSTerminator::HandshakeError> handshakeError;
};

TEST_F(AppTLSTerminatorTest, EachWriterWaitsUntilTheOtherSideTookItsBytes) {
  handshake();
  client.write("GET /a HTTP/1.1\r\n\r\n");
  auto upDone = programWrites(client.output());
  EXPECT_FALSE(*upDone) << "the program's bytes were taken before anyone read them decrypted";
  std::optional<std::string> plain;
  terminator->plainSide()->read([&](std::optional<Bytes> bytes, std::optional<NetworkError>) {
    if (bytes) plain = textOf(*bytes);
  });
  settle();
  EXPECT_EQ(plain, "GET /a HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(*upDone);

  bool downDone = false;
  terminator->plainSide()->write(bytesOf("HTTP/1.1 204 No Content\r\n\r\n"), [&](std::optional<NetworkError> error) {
    EXPECT_FALSE(error);
    downDone = true;
  });
  settle();
  EXPECT_FALSE(downDone) << "the server's bytes were taken before the program's side read them";
  std::optional<Bytes> sealed;
  terminator->programSide()->read([&](std::optional<Bytes> bytes, std::optional<NetworkError>) { sealed = bytes; });
  settle();
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(downDone);
  client.input(*sealed);
  EXPECT_EQ(client.received(), "HTTP/1.1 204 No Content\r\n\r\n");
}

TEST_F(AppTLSTerminatorTest, TheProgramsEndOfStreamEndsTheDecryptedStreamAfterItsLastBytes) {
  handshake();
  client.write("last words");
  programWrites(client.output());
  terminator->programSide()->closeWrite();
  std::vector<std::optional<std::string>> reads;
  for (int i = 0; i < 2; ++i) {
    terminator->plainSide()->read([&](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
      EXPECT_FALSE(error);
      reads.push_back(bytes ? std::optional(textOf(*bytes)) : std::nullopt);
    });
    settle();
  }
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0], "last words");
  EXPECT_EQ(reads[1], std::nullopt);
}

TEST_F(AppTLSTerminatorTest, ACertificateAlertFailsTheHandshakeWithItsStatus) {
  testing::MemoryTLSClient refusing("shop.example", {"http/1.1"}, std::nullopt);
  programWrites(refusing.output());
  std::optional<Bytes> flight;
  terminator->programSide()->read([&](std::optional<Bytes> bytes, std::optional<NetworkError>) { flight = bytes; });
  settle();
  ASSERT_TRUE(flight);
  refusing.input(*flight);
  ASSERT_TRUE(refusing.failed());
  programWrites(refusing.output());
  ASSERT_TRUE(handshakeEnded);
  ASSERT_TRUE(handshakeError);
  EXPECT_EQ(handshakeError->tlsStatus, AppTLSTerminator::statusOfAlert(48));
  EXPECT_EQ(handshakeError->tlsStatus, -9831);
}

}  // namespace
}  // namespace corvane
