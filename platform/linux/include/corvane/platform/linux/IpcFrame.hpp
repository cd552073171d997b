#pragma once
// The frames on an IPC socket: a 4-byte big-endian length, then that many bytes of one UTF-8 JSON
// object. File handles ride on the first bytes of their frame (SCM_RIGHTS), so a receiver gives
// the handles of one read to the frame that holds the read's last byte, and that frame must
// start inside the read.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/IpcFileHandle.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

// Frames larger than this close the connection that sent them.
inline constexpr std::size_t ipcMaxFrameBytes = std::size_t{64} << 20;
// More handles than this on one frame close the connection too.
inline constexpr std::size_t ipcMaxFilesPerFrame = 16;

// One received frame: its JSON object and the handles that came with it, in order.
struct IpcMessage {
  json::Value body;
  std::vector<IpcFileHandle> files;
};

// An encoded frame, header included; shared so that one event can go to many connections.
using IpcFrameBytes = std::shared_ptr<const std::string>;

// Encodes `body`, which must be a JSON object no longer than `maxFrameBytes` once written.
std::expected<IpcFrameBytes, IpcError> encodeIpcFrame(const json::Value& body,
                                                      std::size_t maxFrameBytes = ipcMaxFrameBytes);

struct IpcFrameError {
  enum class Kind { frameTooLarge, garbled };
  Kind kind;
  std::string message;
};

// Cuts a received byte stream into frames, whatever the reads split or joined.
class IpcFrameReader {
 public:
  explicit IpcFrameReader(std::size_t maxFrameBytes = ipcMaxFrameBytes,
                          std::size_t maxFilesPerFrame = ipcMaxFilesPerFrame);

  // Room for at least `atLeast` more bytes; fill some and commit them.
  std::span<char> prepare(std::size_t atLeast);
  // The first `count` bytes of the prepared room arrived in one read, with `files`.
  void commit(std::size_t count, std::vector<IpcFileHandle> files = {});
  // prepare + copy + commit.
  void append(std::string_view bytes, std::vector<IpcFileHandle> files = {});

  // The next complete frame, nothing while it is incomplete, or why the stream cannot go on
  // (after an error the reader is unusable and its connection must close).
  std::expected<std::optional<IpcMessage>, IpcFrameError> next();

  // Bytes received and not yet given out as frames.
  std::size_t buffered() const { return end_ - begin_; }

 private:
  struct FileBatch {
    std::uint64_t from;  // stream offsets of the read that brought the files
    std::uint64_t to;
    std::vector<IpcFileHandle> files;
  };

  std::size_t maxFrameBytes_;
  std::size_t maxFilesPerFrame_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t consumed_ = 0;  // stream offset of buffer_[begin_]
  std::deque<FileBatch> batches_;
};

}  // namespace corvane
