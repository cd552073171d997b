#pragma once
// The display texts the monitor gives a program and a flow's destination.

#include <string>
#include <string_view>

#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

// The last component of an executable path without its extension: /usr/bin/curl gives "curl",
// /opt/Example.app gives "Example", agent-2.5 gives "agent-2"; its control and format
// characters escaped as every view shows them (escapedForDisplay: "\u202E", "\n").
std::string programName(std::string_view path);

// An executable path as the monitor shows it, escaped the same way.
std::string programPath(std::string_view path);

// The remote host name, else the remote address, then ":" and the port: "example.org:443".
// An IPv6 address is not bracketed ("2001:db8::1:53").
std::string destinationLabel(const FlowEvent& event);

// The same text written into `out`, reusing its storage.
void writeDestinationLabel(const RemoteEndpoint& remote, std::string& out);

}  // namespace corvane
