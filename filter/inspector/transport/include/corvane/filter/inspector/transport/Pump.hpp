#pragma once
// Copies one direction of a relayed conversation from a source pipe to a sink pipe, one chunk at
// a time: the next read is asked only once the sink took the last chunk, so a slow sink holds
// back its own source and nothing else. The end of the source half-closes the sink.
//
// A pump with no tap between two TCP sockets on its queue moves the bytes in the kernel instead
// (splice(2) through a pipe of its own), once each pipe's own bytes are out: the same one-chunk
// back-pressure (nothing more is taken from the source while the sink holds the last), the same
// half-close at the source's end, the same byte count; only no copy through user space.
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
  ~Pump();
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  // Issues the first read. Relays make both pumps of a connection first, then start them.
  void start();
  // Every later completion is ignored; the pipes are left as they are for the relay to close.
  void stop() { stopped_ = true; }

  // Bytes read from the source so far, counting a chunk whose write then failed.
  std::int64_t bytes() const { return bytes_; }
  bool isDone() const { return isDone_; }
  // The bytes move in the kernel now.
  bool splicing() const { return kernelPipe_[0] >= 0; }
  bool stopped() const { return stopped_; }
  const RelayPipePtr& source() const { return source_; }
  const RelayPipePtr& sink() const { return sink_; }

 private:
  Pump(RelayPipePtr source, RelayPipePtr sink, Tap tap, Done done);

  void didRead(std::optional<Bytes> bytes, std::optional<NetworkError> error);
  void didWrite(std::optional<NetworkError> error);
  void finish(std::optional<NetworkError> error);
  void readNext();
  // Moves bytes from the source socket through the kernel pipe to the sink socket until one of
  // them would block, then waits for it; false when splicing cannot start here.
  bool startSplicing();
  void splice();

  const RelayPipePtr source_;
  const RelayPipePtr sink_;
  Tap tap_;
  Done done_;
  std::int64_t bytes_ = 0;
  bool isDone_ = false;
  bool stopped_ = false;
  // Splicing: the pipe's two ends, and the bytes in it not yet given to the sink.
  int kernelPipe_[2] = {-1, -1};
  std::size_t inKernelPipe_ = 0;
};

using PumpPtr = std::shared_ptr<Pump>;

}  // namespace corvane
