#pragma once
// The TLS server end that faces the program in decrypt mode: an OpenSSL server session in memory
// that presents the Inspector's leaf. Its program side takes the program's TLS bytes (written by
// the relay's up pump) and gives back the bytes for the program (read by the down pump); its
// plain side is the decrypted stream. Nothing listens on a socket, so no other local process can
// reach the terminated stream. Runs on the relay's queue; every completion is posted there.

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/filter/inspector/transport/RelayPipe.hpp"
#include "corvane/platform/X509Certificate.hpp"

typedef struct ssl_st SSL;

namespace corvane {

class AppTLSTerminator final : public std::enable_shared_from_this<AppTLSTerminator> {
 public:
  // How the handshake with the program failed.
  struct HandshakeError {
    // OpenSSL's reason, for the failure text.
    std::string description;
    // The TLS stack's status: a received alert's, a close's, or a protocol failure's.
    std::optional<std::int32_t> tlsStatus;
    std::optional<std::int32_t> posixCode;
  };
  // No error: the handshake completed. Called once, posted on the queue.
  using HandshakeHandler = std::function<void(std::optional<HandshakeError>)>;

  // Bytes the plain side hands over per read, at most.
  static constexpr std::size_t readLimit = 65536;

  // A server session presenting `identity`, offering "http/1.1" only, TLS 1.2 at least; the
  // reason when OpenSSL refuses the identity.
  static std::expected<std::shared_ptr<AppTLSTerminator>, std::string> make(const TLSIdentity& identity,
                                                                            asio::any_io_executor queue);
  ~AppTLSTerminator();
  AppTLSTerminator(const AppTLSTerminator&) = delete;
  AppTLSTerminator& operator=(const AppTLSTerminator&) = delete;

  // Set before the first bytes are written to the program side.
  void setHandshakeHandler(HandshakeHandler handler) { handshakeHandler_ = std::move(handler); }

  const RelayPipePtr& programSide() const { return programSide_; }
  const RelayPipePtr& plainSide() const { return plainSide_; }

  bool handshakeDone() const { return handshakeDone_; }
  // Ends both sides: waiting reads and writes complete with an error, the handler is let go.
  void cancel();

  // The TLS status a received alert stands for.
  static std::int32_t statusOfAlert(std::uint8_t alert);

 private:
  class ProgramSide;
  class PlainSide;
  friend class ProgramSide;
  friend class PlainSide;

  AppTLSTerminator(SSL* session, asio::any_io_executor queue);
  void attachSides();

  // The program side.
  void takeProgramBytes(RelayPipe::Bytes bytes, RelayPipe::WriteCompletion completion);
  void readForProgram(RelayPipe::ReadCompletion completion);
  void programClosedWrite();
  // The plain side.
  void readPlain(RelayPipe::ReadCompletion completion);
  void writePlain(RelayPipe::Bytes bytes, RelayPipe::WriteCompletion completion);
  void closePlainWrite();

  void advance();
  // `insideCall`: from the read's own call, whose completion must wait for a later turn of the
  // queue; otherwise (bytes another side brought) it runs at once.
  void servePlainRead(bool insideCall = true);
  void serveProgramRead(bool insideCall = true);
  void releaseProgramWrite();
  void fail(HandshakeError error);
  void post(std::function<void()> work);

  SSL* session_;
  asio::any_io_executor queue_;
  RelayPipePtr programSide_;
  RelayPipePtr plainSide_;
  HandshakeHandler handshakeHandler_;
  bool handshakeDone_ = false;
  bool failed_ = false;
  bool cancelled_ = false;
  // The program ended its stream; the decrypted stream ends once its bytes are read.
  bool programEOF_ = false;
  // A close_notify came from the program.
  bool peerClosed_ = false;
  // The plain side was closed (close_notify sent) or the session failed: once its bytes are out,
  // the program side reads end of stream.
  bool outputClosed_ = false;
  std::optional<HandshakeError> failure_;
  // At most one of each waits: each pump keeps one chunk in flight.
  RelayPipe::ReadCompletion waitingPlainRead_;
  RelayPipe::ReadCompletion waitingProgramRead_;
  // The program's bytes not yet decrypted hold back its writer; the server's bytes not yet taken
  // by the down pump hold back theirs.
  RelayPipe::WriteCompletion waitingProgramWrite_;
  RelayPipe::WriteCompletion waitingPlainWrite_;
};

using AppTLSTerminatorPtr = std::shared_ptr<AppTLSTerminator>;

}  // namespace corvane
