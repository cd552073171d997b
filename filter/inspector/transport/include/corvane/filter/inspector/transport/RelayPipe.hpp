#pragma once
// One end of a relayed TCP conversation: the program's flow or the upstream connection. Every
// completion runs on the owning relay's executor, never inside the call that asked for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "corvane/platform/NetworkError.hpp"

namespace corvane {

class RelayPipe {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Exactly one of: bytes (never empty) and no error; no bytes and an error; neither (end of
  // stream).
  using ReadCompletion = std::function<void(std::optional<Bytes>, std::optional<NetworkError>)>;
  using WriteCompletion = std::function<void(std::optional<NetworkError>)>;

  virtual ~RelayPipe() = default;

  // Asks for the next chunk.
  virtual void read(ReadCompletion completion) = 0;
  // Writes one chunk.
  virtual void write(Bytes bytes, WriteCompletion completion) = 0;
  // Half-closes the write direction: the peer reads end of stream.
  virtual void closeWrite() = 0;
  // The TCP socket the pipe reads and writes as it is, when it is one and holds nothing of its
  // own (no bytes read ahead, no end already seen): a pump may then move bytes in the kernel.
  virtual asio::ip::tcp::socket* socket() { return nullptr; }
};

using RelayPipePtr = std::shared_ptr<RelayPipe>;

}  // namespace corvane
