#pragma once
// The start of a program installed set-group-ID (the application, corvanectl). Its exec is a secure
// execution: the loader ignores LD_* and GCONV_PATH, but Qt, GLib and the graphics libraries still
// read their plugin and module paths, and /proc/PID/environ, which the filter's vouching reads,
// still shows every variable the program was started with (unsetenv changes only the program's
// own copy). And libdbus, sd-bus and OpenSSL then ignore the bus addresses and their settings in
// the environment, so the program reads the ones it needs itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::securestart {

// The settings the libraries ignore in a secure execution, as the program was started with them.
struct StartSettings {
  bool secure = false;                           // the exec was a secure execution (AT_SECURE)
  std::optional<std::string> sessionBusAddress;  // usable, from DBUS_SESSION_BUS_ADDRESS or XDG_RUNTIME_DIR/bus
  std::optional<std::string> systemBusAddress;   // usable, from DBUS_SYSTEM_BUS_ADDRESS
};

// The variable that says a start has already executed itself again without the injecting
// variables, so it never does twice.
inline constexpr std::string_view restartedVariable = "CORVANE_RESTARTED_CLEAN";

// The prefix of the variables that carry the user's own environment across that execution, one
// entry each ("<prefix><index>=<entry, its '%' and '=' escaped>"), so that the programs it starts
// get it back; escaped, so no entry reads as a variable of the new start.
inline constexpr std::string_view carriedPrefix = "CORVANE_USER_ENVIRONMENT_";

// First thing in main, before any library reads the environment or any thread starts.
//
// In a secure execution (the set-group-ID programs) the environment keeps only the variables of
// the allow-list (StartEnvironment.hpp), each of its form; every other is dropped. When the
// starting environment, which /proc/PID/environ shows the filter, holds an injecting variable, it
// first executes /proc/self/exe again with the same arguments, the kept variables and the user's
// own environment carried (once: a start that has done so does not again).
//
// Any other execution (a build run from its folder, the tests) holds nothing its caller does not,
// so it only clears the injecting variables.
//
// Either way the environment the process started with is kept for the programs it starts
// (userEnvironment). Returns the settings above.
StartSettings startCleanly(char** argv);

// The user's own environment as the program was started with it ("NAME=value" each), which every
// program this one starts gets (Subprocess); none when startCleanly has not run. Set once, before
// any thread starts, and only read after.
const std::vector<std::string>* userEnvironment();

// The entries that carry `environment` across a restart, and the environment they carry from the
// entries of an environment (others are left out), in order.
std::vector<std::string> carriedEntries(const std::vector<std::string>& environment);
std::vector<std::string> carriedEnvironment(const std::vector<std::string>& entries);

// This process's starting environment as /proc/PID/environ shows it ("NAME=value\0" entries). A
// secure execution is not dumpable, so its /proc files are root's and it cannot open its own
// environ: then the same bytes are read from its own memory, where /proc/self/stat says they are.
std::optional<std::string> startingEnvironment();

// The names of the injecting variables in a starting environment ("NAME=value\0" entries, as
// /proc/PID/environ holds them), in order, each once.
std::vector<std::string> injectingNamesIn(std::string_view startingEnvironment);

// The address when every one of its entries is a Unix socket by path or abstract name (with at
// most a guid besides): a bus address may also name a program to execute (unixexec:, autolaunch:)
// or a launcher, which a program holding a group of its own never runs on its caller's word.
std::optional<std::string> usableBusAddress(std::string_view address);

// The bus address of the socket "bus" in the user's runtime folder, escaped as D-Bus addresses are.
std::string runtimeBusAddress(std::string_view runtimeFolder);

}  // namespace corvane::securestart
