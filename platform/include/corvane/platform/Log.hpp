#pragma once
// Logging with a subsystem and a category ("quillot.corvane.filter" / "watchdog") leading each line as
// "[subsystem:category]" for a search of the journal. Lines go to syslog, and to standard error when
// CORVANE_LOG_STDERR=1; debug lines only when CORVANE_LOG_DEBUG=1. Tests install a sink that keeps every line.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class LogLevel { debug, info, notice, error, fault };

struct LogLine {
  LogLevel level;
  std::string subsystem;
  std::string category;
  std::string message;
};

// Where log lines end up. The default sink writes to syslog (and stderr when asked).
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogLine& line) = 0;
  // Whether lines of `level` are kept at all, so a caller can skip composing one that is not.
  virtual bool keeps(LogLevel /*level*/) const { return true; }
};

// Replaces the process-wide sink; passing nullptr restores the default. Returns the previous one.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);

class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  void debug(std::string_view message) const { write(LogLevel::debug, message); }
  void info(std::string_view message) const { write(LogLevel::info, message); }
  void notice(std::string_view message) const { write(LogLevel::notice, message); }
  void error(std::string_view message) const { write(LogLevel::error, message); }
  void fault(std::string_view message) const { write(LogLevel::fault, message); }
  void write(LogLevel level, std::string_view message) const;
  // Whether a line of `level` would be kept now (debug lines usually are not).
  bool enabled(LogLevel level) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
};

// Makes text from the network or other programs safe for a log line or a terminal: control
// characters (C0, DEL, C1), escape sequences, line separators, bidirectional controls and invalid
// UTF-8 are written as visible byte escapes ("\x1b"); a backslash is doubled so escapes stay
// unambiguous. Other well-formed UTF-8 is kept as it is.
std::string escapedForLog(std::string_view text);
// A path for a message: escaped as above, in double quotes.
std::string quotedPathForLog(const std::filesystem::path& path);
// `failure` and the message of the exception under way (call it from a handler), escaped as above:
// "failure: message.", or "failure." for an exception that carries none.
std::string failureWithCurrentException(std::string_view failure);

// Keeps every line written while it is installed; for tests.
class CapturingLogSink : public LogSink {
 public:
  void write(const LogLine& line) override;
  std::vector<LogLine> lines() const;
  // Whether some captured line's message contains `text`.
  bool contains(std::string_view text) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

// Installs a capturing sink for the life of the object (tests).
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  CapturingLogSink& sink() { return *sink_; }

 private:
  std::shared_ptr<CapturingLogSink> sink_;
  std::shared_ptr<LogSink> previous_;
};

}  // namespace corvane
