#pragma once
// "Restart Now": asks systemd-logind over the system bus to restart the machine (its Reboot call,
// which polkit may answer with a question of its own). The update lock coordinator's restarter.

#include <optional>
#include <string>

namespace corvane {

// None when logind took the request; otherwise the reason, as a sentence.
std::optional<std::string> requestLogindRestart();

}  // namespace corvane
