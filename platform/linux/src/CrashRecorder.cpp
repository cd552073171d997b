#include "corvane/platform/linux/CrashRecorder.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {

namespace {

constexpr std::array<int, 6> fatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t maximumPath = 4096;
constexpr std::size_t maximumName = 128;

// Everything the handler needs, made before any crash: no allocation happens in the handler.
struct RecorderState {
  char folder[maximumPath] = {};
  char program[maximumName] = {};
  char build[maximumName] = {};
};
RecorderState state;
// The handler runs on a stack of its own, so a stack overflow can be recorded too.
alignas(16) char alternateStack[64 * 1024];

// A small text buffer that never allocates, for the handler.
struct Line {
  char bytes[maximumPath + 256] = {};
  std::size_t size = 0;

  void add(const char* text) {
    while (*text && size + 1 < sizeof bytes) bytes[size++] = *text++;
  }
  void add(std::string_view text) {
    for (char c : text) {
      if (size + 1 >= sizeof bytes) break;
      bytes[size++] = c;
    }
  }
  void number(unsigned long long value, int width = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value && count < 24);
    while (count < width && count < 24) digits[count++] = '0';
    while (count) {
      if (size + 1 >= sizeof bytes) return;
      bytes[size++] = digits[--count];
    }
  }
  void hex(unsigned long long value) {
    add("0x");
    char digits[16];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value);
    while (count) {
      if (size + 1 >= sizeof bytes) return;
      bytes[size++] = digits[--count];
    }
  }
  void writeTo(int fd) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, bytes + done, size - done);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }
};

struct CivilTime {
  long long year;
  unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a civil date (H. Hinnant's algorithm), in plain integer arithmetic.
CivilTime civil(long long unixSeconds) {
  long long days = unixSeconds / 86400;
  long long rest = unixSeconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year,
          month,
          day,
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60)};
}

void addName(Line& line, std::string_view program, long long unixSeconds, long pid) {
  const CivilTime t = civil(unixSeconds);
  line.add(program);
  line.add("-");
  line.number(static_cast<unsigned long long>(t.year), 4);
  line.add("-");
  line.number(t.month, 2);
  line.add("-");
  line.number(t.day, 2);
  line.add("-");
  line.number(t.hour, 2);
  line.number(t.minute, 2);
  line.number(t.second, 2);
  line.add("-");
  line.number(static_cast<unsigned long long>(pid));
  line.add(".crash");
}

const char* signalName(int number) {
  switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
  }
}

extern "C" void recordCrash(int number, siginfo_t* info, void*) {
  const int savedErrno = errno;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long pid = static_cast<long>(::getpid());

  Line path;
  path.add(state.folder);
  path.add("/");
  addName(path, state.program, now.tv_sec, pid);
  path.bytes[path.size] = '\0';
  const int fd = ::open(path.bytes, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    const CivilTime t = civil(now.tv_sec);
    Line head;
    head.add("Program: ");
    head.add(state.program);
    head.add("\nBuild: ");
    head.add(state.build);
    head.add("\nProcess: ");
    head.number(static_cast<unsigned long long>(pid));
    head.add("\nSignal: ");
    head.number(static_cast<unsigned long long>(number));
    head.add(" (");
    head.add(signalName(number));
    head.add(")\nCode: ");
    head.number(static_cast<unsigned long long>(info ? info->si_code & 0xffff : 0));
    head.add("\nAddress: ");
    head.hex(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
    head.add("\nDate: ");
    head.number(static_cast<unsigned long long>(t.year), 4);
    head.add("-");
    head.number(t.month, 2);
    head.add("-");
    head.number(t.day, 2);
    head.add("T");
    head.number(t.hour, 2);
    head.add(":");
    head.number(t.minute, 2);
    head.add(":");
    head.number(t.second, 2);
    head.add("Z\nBacktrace:\n");
    head.writeTo(fd);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
  }
  errno = savedErrno;
  // SA_RESETHAND put the default action back: a fault happens again on return and ends the
  // process as it would have; a signal that was sent is sent again.
  if (!info || info->si_code <= 0 || number == SIGABRT || number == SIGTRAP) ::raise(number);
}

void copyInto(char* target, std::size_t size, std::string_view text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

}  // namespace

std::string crashRecordName(std::string_view program, long long unixSeconds, long pid) {
  Line line;
  addName(line, program, unixSeconds, pid);
  return std::string(line.bytes, line.size);
}

std::expected<void, std::string> installCrashRecorder(const std::filesystem::path& folder, std::string_view program,
                                                      std::string_view build) {
  if (folder.native().size() >= maximumPath - maximumName) {
    return std::unexpected("The crash record folder's path is too long.");
  }
  if (auto made = createDirectories(folder, 0700); !made) return std::unexpected(made.error().message);
  copyInto(state.folder, sizeof state.folder, folder.native());
  copyInto(state.program, sizeof state.program, program);
  copyInto(state.build, sizeof state.build, build);
  // The first backtrace loads the unwinder, which allocates: done here, not in the handler.
  void* warmUp[4];
  (void)::backtrace(warmUp, 4);

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  if (::sigaltstack(&stack, nullptr) != 0) {
    return std::unexpected(std::string("The crash recorder's signal stack could not be set: ") + std::strerror(errno) +
                           ".");
  }
  struct sigaction action {};
  action.sa_sigaction = recordCrash;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
  for (int number : fatalSignals) {
    if (::sigaction(number, &action, nullptr) != 0) {
      return std::unexpected(std::string("The crash recorder could not catch ") + signalName(number) + ": " +
                             std::strerror(errno) + ".");
    }
  }
  return {};
}

}  // namespace corvane
