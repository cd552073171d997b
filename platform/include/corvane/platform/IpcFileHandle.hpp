#pragma once
// A file descriptor that rides on an IPC frame, owned: it is closed when the handle goes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "corvane/platform/IpcError.hpp"

namespace corvane {

class IpcFileHandle {
 public:
  IpcFileHandle() = default;
  // Takes ownership of `fd` (-1 for none).
  explicit IpcFileHandle(int fd) noexcept : fd_(fd) {}
  ~IpcFileHandle() { reset(); }
  IpcFileHandle(IpcFileHandle&& other) noexcept : fd_(other.release()) {}
  IpcFileHandle& operator=(IpcFileHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  IpcFileHandle(const IpcFileHandle&) = delete;
  IpcFileHandle& operator=(const IpcFileHandle&) = delete;

  // A close-on-exec duplicate of a descriptor the caller keeps.
  static std::expected<IpcFileHandle, IpcError> duplicate(int fd);

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  // Gives up ownership without closing.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// A handle received from another program is used only when it is a regular file (never a pipe,
// socket, device or folder, which could block or mislead its reader). Gives the file's size.
std::expected<std::uint64_t, IpcError> checkRegularFile(const IpcFileHandle& handle);

// The whole content of a received regular file, read from offset 0 whatever the sender's file
// position; refused when it is not a regular file or holds more than `maxBytes`.
std::expected<std::string, IpcError> readRegularFile(const IpcFileHandle& handle, std::size_t maxBytes);

}  // namespace corvane
