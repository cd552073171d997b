#pragma once
// A record kept in a StoredFile: decoded once as it is read, a file that is not one moved aside,
// encoded whole before anything on disk changes. Not thread-safe: the owner serialises its calls.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/StoredFile.hpp"

namespace corvane {

// How a record is written in its file. Each error is a sentence for the log.
template <class T>
struct StoredForm {
  std::function<std::expected<T, std::string>(std::string_view)> decode;
  std::function<std::expected<std::string, std::string>(const T&)> encode;
};

// Compact JSON through the record's json::Codec.
template <class T>
StoredForm<T> jsonStoredForm(json::DateForm dates = json::DateForm::referenceSeconds) {
  return {[dates](std::string_view text) -> std::expected<T, std::string> {
            json::Result<T> record = json::fromText<T>(text, dates);
            if (!record) return std::unexpected(std::move(record.error().message));
            return std::move(*record);
          },
          [dates](const T& record) -> std::expected<std::string, std::string> {
            json::Result<std::string> text = json::toText(record, dates);
            if (!text) return std::unexpected(std::move(text.error().message));
            return std::move(*text);
          }};
}

template <class T>
class StoredRecordFile {
 public:
  StoredRecordFile(StoredFile file, StoredForm<T> form) : file_(std::move(file)), form_(std::move(form)) {}

  // None when the file is missing or does not hold a record (then it is moved aside).
  std::optional<T> load(Date now) {
    std::optional<std::string> bytes = file_.read(now);
    if (!bytes) return std::nullopt;
    std::expected<T, std::string> record = form_.decode(*bytes);
    if (!record) {
      file_.reject(record.error(), now);
      return std::nullopt;
    }
    return std::move(*record);
  }

  // A record that cannot be encoded changes nothing on disk.
  std::expected<void, FileError> save(const T& record, Date now) {
    std::expected<std::string, std::string> bytes = form_.encode(record);
    if (!bytes) {
      return std::unexpected(
          FileError{FileError::Kind::unwritable, "The " + file_.label() + " could not be written: " + bytes.error()});
    }
    return file_.write(*bytes, now);
  }

  const StoredFile& file() const { return file_; }

 private:
  StoredFile file_;
  StoredForm<T> form_;
};

}  // namespace corvane
