#pragma once
// Copies one direction of a relayed conversation from a source pipe to a sink pipe, one chunk at
// a time: the next read is asked only once the sink took the last chunk, so a slow sink holds
// back its own source and nothing else. The end of the source half-closes the sink.
//
// Whoever made the pump keeps it: its pipes' completions hold it weakly, so a pump let go of ends
// then, with a read still outstanding, and that read's answer is ignored.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/filter/inspector/transport/RelayPipe.hpp"

namespace corvane {

class Pump final : public std::enable_shared_from_this<Pump> {
 public:
  using Bytes = RelayPipe::Bytes;
  // Sees each chunk after it is read and before it is written.
  using Tap = std::function<void(const Bytes&)>;
  // Called at most once, when the direction ends: no error at end of stream.
  using Done = std::function<void(Pump&, std::optional<NetworkError>)>;

  static std::shared_ptr<Pump> make(RelayPipePtr source, RelayPipePtr sink, Tap tap, Done done);

  // Issues the first read. Relays make both pumps of a connection first, then start them.
  void start();
  // Every later completion is ignored; the pipes are left as they are for the relay to close.
  void stop() { stopped_ = true; }

  // Bytes read from the source so far, counting a chunk whose write then failed.
  std::int64_t bytes() const { return bytes_; }
  bool isDone() const { return isDone_; }
  bool stopped() const { return stopped_; }
  const RelayPipePtr& source() const { return source_; }
  const RelayPipePtr& sink() const { return sink_; }

 private:
  Pump(RelayPipePtr source, RelayPipePtr sink, Tap tap, Done done);

  void didRead(std::optional<Bytes> bytes, std::optional<NetworkError> error);
  void didWrite(std::optional<NetworkError> error);
  void finish(std::optional<NetworkError> error);
  void readNext();

  const RelayPipePtr source_;
  const RelayPipePtr sink_;
  Tap tap_;
  Done done_;
  std::int64_t bytes_ = 0;
  bool isDone_ = false;
  bool stopped_ = false;
};

using PumpPtr = std::shared_ptr<Pump>;

}  // namespace corvane
