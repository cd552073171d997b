#pragma once
// A crash record for a program that dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP): a text file "<program>-<UTC date and time>-<pid>.crash" (mode 0600) in a
// folder of the caller's choosing, with the program, its build, the pid, the signal, the faulting
// address, the date and a backtrace, written from the signal handler with async-signal-safe calls
// only. The signal then takes its default course (a core dump where the system keeps them), so the
// record adds to the system's own crash handling and replaces nothing.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// Installs the handlers for the whole process (once; a second call replaces the folder and
// names). The folder is created (0700) when missing. An error sentence when it cannot be created
// or a handler cannot be installed.
std::expected<void, std::string> installCrashRecorder(const std::filesystem::path& folder, std::string_view program,
                                                      std::string_view build);

// The record's file name for a moment (seconds since the Unix epoch) and a pid:
// "Corvane-2025-01-15-103000-4242.crash". Exposed for tests; the handler uses the same routine.
std::string crashRecordName(std::string_view program, long long unixSeconds, long pid);

}  // namespace corvane
