#include "corvane/platform/Log.hpp"

#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace corvane {
namespace {

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "info";
}

int syslogPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
  }
  return LOG_INFO;
}

class SystemLogSink : public LogSink {
 public:
  SystemLogSink() {
    const char* flag = std::getenv("CORVANE_LOG_STDERR");
    toStderr_ = flag && std::strcmp(flag, "1") == 0;
    const char* debug = std::getenv("CORVANE_LOG_DEBUG");
    debug_ = debug && std::strcmp(debug, "1") == 0;
  }
  void write(const LogLine& line) override {
    // Debug lines (one per flow in the filter) are kept only when asked for: writing each to
    // syslog would cost a system call or more on every flow.
    if (!keeps(line.level)) return;
    syslog(syslogPriority(line.level), "[%s:%s] %s", line.subsystem.c_str(), line.category.c_str(),
           line.message.c_str());
    if (toStderr_) {
      std::fprintf(stderr, "%s [%s:%s] %s\n", levelName(line.level), line.subsystem.c_str(), line.category.c_str(),
                   line.message.c_str());
    }
  }
  bool keeps(LogLevel level) const override { return level != LogLevel::debug || debug_; }

 private:
  bool toStderr_ = false;
  bool debug_ = false;
};

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<LogSink>& currentSink() {
  static std::shared_ptr<LogSink> sink = std::make_shared<SystemLogSink>();
  return sink;
}

constexpr std::uint32_t invalidPoint = 0xFFFFFFFF;

// The code point of a well-formed sequence of `length` bytes at the start of `bytes` (shortest
// form, no surrogates, at most U+10FFFF), or invalidPoint.
std::uint32_t decodedPoint(std::string_view bytes, std::size_t length) {
  if (bytes.size() < length) return invalidPoint;
  static constexpr std::uint32_t leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::uint32_t point = static_cast<unsigned char>(bytes[0]) & leadMask[length];
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[k]);
    if ((b & 0xC0) != 0x80) return invalidPoint;
    point = point << 6 | (b & 0x3F);
  }
  if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return invalidPoint;
  return point;
}

// Code points that are well formed but change how a terminal or log viewer shows the line: the C1
// controls, the line and paragraph separators, and the bidirectional controls that can make text
// read in another order than it is stored.
bool mustEscape(std::uint32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(sinkMutex());
  std::shared_ptr<LogSink> previous = currentSink();
  currentSink() = sink ? std::move(sink) : std::make_shared<SystemLogSink>();
  return previous;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogLevel level, std::string_view message) const {
  std::shared_ptr<LogSink> sink;
  {
    std::lock_guard lock(sinkMutex());
    sink = currentSink();
  }
  sink->write(LogLine{level, subsystem_, category_, std::string(message)});
}

bool Logger::enabled(LogLevel level) const {
  std::lock_guard lock(sinkMutex());
  return currentSink()->keeps(level);
}

std::string quotedPathForLog(const std::filesystem::path& path) { return "\"" + escapedForLog(path.string()) + "\""; }

std::string failureWithCurrentException(std::string_view failure) {
  std::string text(failure);
  try {
    throw;
  } catch (const std::exception& error) {
    std::string message = escapedForLog(error.what());
    if (!message.empty()) text += ": " + message;
  } catch (...) {
  }
  if (!text.ends_with('.')) text += '.';
  return text;
}

std::string escapedForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  static constexpr char hex[] = "0123456789abcdef";
  auto escapeByte = [&](unsigned char c) {
    out += "\\x";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 0x0F]);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F)
        escapeByte(c);
      else if (c == '\\')
        out += "\\\\";
      else
        out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    const std::uint32_t point = length ? decodedPoint(text.substr(i), length) : invalidPoint;
    if (point == invalidPoint || mustEscape(point)) {
      // Every byte of a sequence to hide is escaped; an invalid lead is escaped alone and the
      // bytes after it are looked at afresh.
      const std::size_t count = point == invalidPoint ? 1 : length;
      for (std::size_t k = 0; k < count; ++k) escapeByte(static_cast<unsigned char>(text[i + k]));
      i += count;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

void CapturingLogSink::write(const LogLine& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<LogLine> CapturingLogSink::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool CapturingLogSink::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const LogLine& line : lines_) {
    if (line.message.find(text) != std::string::npos) return true;
  }
  return false;
}

void CapturingLogSink::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CapturingLogSink>()) { previous_ = setLogSink(sink_); }

ScopedLogCapture::~ScopedLogCapture() { setLogSink(previous_); }

}  // namespace corvane
