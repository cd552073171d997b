#include "corvane/platform/linux/UserDefaults.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* fileName = "defaults.json";

// An exclusive flock on "<file>.lock", held while the descriptor stays open. The lock lives on its
// own file because the defaults file itself is replaced by rename at every change.
std::expected<FileDescriptor, FileError> lockFile(const fs::path& file) {
  const fs::path lockPath = file.string() + ".lock";
  const auto failure = [&](const char* what) {
    const int error = errno;
    return std::unexpected(FileError{
        FileError::Kind::unwritable,
        "The lock file " + quotedPathForLog(lockPath) + " could not be " + what + ": " + std::strerror(error) + ".",
        error});
  };
  FileDescriptor fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return failure("opened");
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return failure("locked");
  }
  return fd;
}

// The stored object, if the text is one.
std::optional<json::Value> objectFrom(const std::string& text) {
  json::Result<json::Value> parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

UserDefaults::UserDefaults(ClockPtr clock) : clock_(std::move(clock)), logger_("quillot.corvane", "defaults") {
  if (!clock_) throw std::invalid_argument("The user defaults need a clock.");
}

UserDefaults::UserDefaults(fs::path file, ClockPtr clock)
    : file_(std::move(file)), clock_(std::move(clock)), logger_("quillot.corvane", "defaults") {
  if (!clock_) throw std::invalid_argument("The user defaults need a clock.");
}

std::expected<fs::path, FileError> UserDefaults::resolvedFile() const {
  if (file_) return *file_;
  if (auto folder = paths::applicationConfigDirectory()) return *folder / fileName;
  auto folder = paths::privateDirectory();
  if (!folder) return std::unexpected(folder.error());
  return *folder / fileName;
}

fs::path UserDefaults::file() const { return resolvedFile().value_or(fs::path()); }

json::Value UserDefaults::load() const {
  // No lock for reading: every change replaces the file by rename, so a reader sees one whole
  // version or the other.
  auto path = resolvedFile();
  if (!path) return json::Value::object();
  auto text = readFile(*path);
  if (!text) return json::Value::object();
  return objectFrom(*text).value_or(json::Value::object());
}

std::optional<json::Value> UserDefaults::value(std::string_view key) const {
  json::Value stored = load();
  auto it = stored.find(key);
  if (it == stored.end()) return std::nullopt;
  return std::move(*it);
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  try {
    return json::Reader::integerValue<std::int64_t>(*v, std::string(key));
  } catch (const json::DecodeFailure&) {
    return std::nullopt;  // a fraction or a number out of range
  }
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool UserDefaults::contains(std::string_view key) const { return value(key).has_value(); }

UserDefaults::Result UserDefaults::setValue(std::string_view key, const json::Value& value) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    return std::unexpected(
        FileError{FileError::Kind::unwritable,
                  "The value of \"" + escapedForLog(key) + "\" is not a finite number and cannot be stored."});
  }
  return change(key, value);
}

UserDefaults::Result UserDefaults::setBool(std::string_view key, bool value) { return change(key, json::Value(value)); }

UserDefaults::Result UserDefaults::setInteger(std::string_view key, std::int64_t value) {
  return change(key, json::Value(value));
}

UserDefaults::Result UserDefaults::setDouble(std::string_view key, double value) {
  return setValue(key, json::Value(value));
}

UserDefaults::Result UserDefaults::setString(std::string_view key, std::string_view value) {
  return change(key, json::Value(std::string(value)));
}

UserDefaults::Result UserDefaults::remove(std::string_view key) { return change(key, std::nullopt); }

UserDefaults::Result UserDefaults::change(std::string_view key, const std::optional<json::Value>& value) {
  std::lock_guard guard(mutex_);
  auto path = resolvedFile();
  if (!path) return std::unexpected(path.error());
  if (auto made = createDirectories(path->parent_path()); !made) return made;
  auto lock = lockFile(*path);
  if (!lock) return std::unexpected(lock.error());

  json::Value stored = json::Value::object();
  if (auto text = readFile(*path)) {
    if (auto object = objectFrom(*text)) {
      stored = std::move(*object);
    } else if (auto moved = moveAside(*path, clock_->now(), logger_); !moved) {
      return std::unexpected(moved.error());
    }
  } else if (text.error().kind != FileError::Kind::missing) {
    // It exists and cannot be read: writing now would replace values we never saw.
    return std::unexpected(text.error());
  }

  const std::string name(key);
  auto it = stored.find(name);
  if (value) {
    // Same type too: JSON equality holds 1 and 1.0 equal.
    if (it != stored.end() && it->type() == value->type() && *it == *value) return {};
    stored[name] = *value;
  } else {
    if (it == stored.end()) return {};
    stored.erase(it);
  }
  return writeFileAtomically(*path, json::writePretty(stored, false) + "\n", 0600);
}

}  // namespace corvane
