#include "corvane/platform/helpers/StagedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::unexpected<FileError> writeFailure(const fs::path& path, int error) {
  return std::unexpected(FileError{
      error == ENOENT ? FileError::Kind::missing : FileError::Kind::unwritable,
      "The file " + quotedPathForLog(path) + " could not be written: " + std::generic_category().message(error) + ".",
      error});
}

}  // namespace

std::expected<StagedFile, FileError> StagedFile::create(fs::path path, fs::path temporary, mode_t mode) {
  FileDescriptor file(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file) return writeFailure(path, errno);
  StagedFile staged(std::move(path), std::move(temporary), std::move(file));
  // The mode is the caller's exactly, not narrowed by the process's umask.
  if (::fchmod(staged.descriptor(), mode) != 0) return writeFailure(staged.path_, errno);
  return staged;
}

StagedFile::StagedFile(fs::path path, fs::path temporary, FileDescriptor file)
    : path_(std::move(path)), temporary_(std::move(temporary)), file_(std::move(file)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      committed_(other.committed_) {
  // The moved-from object no longer owns the temporary file.
  other.committed_ = true;
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this == &other) return *this;
  abandon();
  path_ = std::move(other.path_);
  temporary_ = std::move(other.temporary_);
  file_ = std::move(other.file_);
  committed_ = std::exchange(other.committed_, true);
  return *this;
}

StagedFile::~StagedFile() { abandon(); }

void StagedFile::abandon() {
  file_.reset();
  if (!committed_) ::unlink(temporary_.c_str());
  committed_ = true;
}

std::expected<void, FileError> StagedFile::append(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(file_.get(), p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return writeFailure(path_, errno);
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

std::expected<void, FileError> StagedFile::append(std::string_view bytes) {
  return append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<void, FileError> StagedFile::sync() {
  if (::fsync(file_.get()) != 0) return writeFailure(path_, errno);
  return {};
}

std::expected<void, FileError> StagedFile::commit() {
  if (::close(file_.release()) != 0) return writeFailure(path_, errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return writeFailure(path_, errno);
  committed_ = true;
  return {};
}

}  // namespace corvane
