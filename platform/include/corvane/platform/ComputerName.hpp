#pragma once
// The machine's name as its owner set it, for texts that name the machine.

#include <string>

namespace corvane {

// The pretty host name (PRETTY_HOSTNAME in /etc/machine-info) when set, else the host name, else
// an empty text.
std::string computerName();

}  // namespace corvane
