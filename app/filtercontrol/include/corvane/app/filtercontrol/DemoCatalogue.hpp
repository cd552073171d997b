#pragma once
// The constant world of demo mode: seventeen programs of a Linux desktop with the hosts they talk to, the six
// questions the demo asks, and the rules a demo user starts with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// One remote endpoint of a demo program.
struct DemoHost {
  std::optional<std::string> name;  // none for an endpoint known only by its address
  std::string address;
  std::uint16_t port = 0;
  bool udp = false;

  bool operator==(const DemoHost&) const = default;
};

struct DemoProgram {
  AppIdentity app;
  std::int32_t pid = 0;
  // Chance of being picked, out of the catalogue's total weight.
  int weight = 0;
  std::vector<DemoHost> hosts;  // never empty
};

// A question the demo raises: a program of the catalogue and one of its hosts.
struct DemoPromptScenario {
  AppIdentity app;
  DemoHost host;
};

// Indices into the catalogue of the programs the engine refers to by name.
namespace demoProgram {
inline constexpr std::size_t firefox = 0;
inline constexpr std::size_t chrome = 1;
inline constexpr std::size_t thunderbird = 2;
inline constexpr std::size_t discord = 3;
inline constexpr std::size_t gnomeSoftware = 4;
inline constexpr std::size_t spotify = 5;
inline constexpr std::size_t slack = 6;
inline constexpr std::size_t git = 7;
inline constexpr std::size_t apt = 8;
inline constexpr std::size_t updater = 9;
inline constexpr std::size_t flatpak = 10;
inline constexpr std::size_t curl = 11;
inline constexpr std::size_t vsCode = 12;
inline constexpr std::size_t ssh = 13;
inline constexpr std::size_t signal = 14;
inline constexpr std::size_t timesyncd = 15;
inline constexpr std::size_t networkManager = 16;
}  // namespace demoProgram

// The seventeen programs, in catalogue order.
std::span<const DemoProgram> demoPrograms();
// The sum of the weights: 108.
int demoTotalWeight();
// Programs whose flows may come in short bursts: Firefox, Chrome, GNOME Software, Slack and VS Code.
inline constexpr std::array<std::size_t, 5> demoBurstSet{
    demoProgram::firefox, demoProgram::chrome, demoProgram::gnomeSoftware, demoProgram::slack, demoProgram::vsCode};
bool isDemoBurstProgram(std::size_t program);

// apt's Debian mirror, Discord's CDN, VS Code's marketplace, Signal's chat host, Slack's CDN and
// curl's request-testing service, in this order.
std::span<const DemoPromptScenario> demoPromptScenarios();

// The demo user's eighteen rules, dated back from `now`, each with a new random id.
std::vector<Rule> demoSeedRules(Date now);

}  // namespace corvane
