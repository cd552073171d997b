#include "corvane/platform/linux/IpcFrame.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {
namespace {

constexpr std::size_t headerBytes = 4;

std::uint32_t readLength(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

std::unexpected<IpcFrameError> garbled(std::string message) {
  return std::unexpected(IpcFrameError{IpcFrameError::Kind::garbled, std::move(message)});
}

}  // namespace

std::expected<IpcFrameBytes, IpcError> encodeIpcFrame(const json::Value& body, std::size_t maxFrameBytes) {
  if (!body.is_object()) return std::unexpected(IpcError{"An IPC message must be a JSON object."});
  const std::string text = json::write(body);
  if (text.size() > maxFrameBytes || text.size() > 0xffffffffu) {
    return std::unexpected(IpcError{"An IPC message of " + std::to_string(text.size()) +
                                    " bytes is larger than the limit of " + std::to_string(maxFrameBytes) + " bytes."});
  }
  auto frame = std::make_shared<std::string>();
  frame->reserve(headerBytes + text.size());
  const auto length = static_cast<std::uint32_t>(text.size());
  frame->push_back(static_cast<char>(length >> 24));
  frame->push_back(static_cast<char>(length >> 16));
  frame->push_back(static_cast<char>(length >> 8));
  frame->push_back(static_cast<char>(length));
  frame->append(text);
  return IpcFrameBytes(std::move(frame));
}

IpcFrameReader::IpcFrameReader(std::size_t maxFrameBytes, std::size_t maxFilesPerFrame)
    : maxFrameBytes_(maxFrameBytes), maxFilesPerFrame_(maxFilesPerFrame) {}

std::span<char> IpcFrameReader::prepare(std::size_t atLeast) {
  if (buffer_.size() - end_ < atLeast) {
    // Move what is left to the front before growing; a frame is copied at most once this way.
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < atLeast) buffer_.resize(std::max(end_ + atLeast, buffer_.size() * 2));
  }
  return {buffer_.data() + end_, buffer_.size() - end_};
}

void IpcFrameReader::commit(std::size_t count, std::vector<IpcFileHandle> files) {
  const std::uint64_t from = consumed_ + (end_ - begin_);
  end_ += std::min(count, buffer_.size() - end_);
  if (!files.empty()) batches_.push_back(FileBatch{from, from + count, std::move(files)});
}

void IpcFrameReader::append(std::string_view bytes, std::vector<IpcFileHandle> files) {
  std::span<char> room = prepare(bytes.size());
  std::copy(bytes.begin(), bytes.end(), room.begin());
  commit(bytes.size(), std::move(files));
}

std::expected<std::optional<IpcMessage>, IpcFrameError> IpcFrameReader::next() {
  const std::size_t available = end_ - begin_;
  if (available < headerBytes) return std::nullopt;
  const std::uint32_t length = readLength(buffer_.data() + begin_);
  if (length > maxFrameBytes_) {
    return std::unexpected(IpcFrameError{IpcFrameError::Kind::frameTooLarge, "A frame of " + std::to_string(length) +
                                                                                 " bytes is larger than the limit of " +
                                                                                 std::to_string(maxFrameBytes_) +
                                                                                 " bytes."});
  }
  if (length == 0) return garbled("An empty frame holds no JSON object.");
  if (available < headerBytes + length) return std::nullopt;

  const std::uint64_t start = consumed_;
  const std::uint64_t end = start + headerBytes + length;
  IpcMessage message;
  while (!batches_.empty() && batches_.front().to <= end) {
    FileBatch& batch = batches_.front();
    if (batch.from > start) return garbled("File handles arrived after the start of the frame they came with.");
    for (IpcFileHandle& file : batch.files) message.files.push_back(std::move(file));
    batches_.pop_front();
  }
  if (message.files.size() > maxFilesPerFrame_) {
    return garbled("A frame came with " + std::to_string(message.files.size()) + " file handles; at most " +
                   std::to_string(maxFilesPerFrame_) + " are taken.");
  }

  const std::string_view text(buffer_.data() + begin_ + headerBytes, length);
  json::Result<json::Value> body = json::parse(text);
  begin_ += headerBytes + length;
  consumed_ = end;
  if (begin_ == end_) {
    begin_ = end_ = 0;
    // One large frame should not pin its memory for the life of the connection.
    if (buffer_.size() > (std::size_t{1} << 20)) std::vector<char>().swap(buffer_);
  }
  if (!body) return garbled("A frame is not valid JSON: " + body.error().message);
  if (!body->is_object()) return garbled("A frame holds JSON that is not an object.");
  message.body = std::move(*body);
  return std::optional<IpcMessage>(std::move(message));
}

}  // namespace corvane
