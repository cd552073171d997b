#pragma once
// One connection the Inspector has taken: who opened it, where it goes, and when it was opened,
// connected upstream and secured. Every session of the connection carries its id.

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"

namespace corvane {

struct InspectedConnection {
  Uuid id;
  AppIdentity app;
  std::int32_t pid = 0;
  RemoteEndpoint remote;
  // The TLS server name the relay settled on, when there is one.
  std::optional<std::string> serverName;
  // Decrypted TLS: its sessions' scheme is "https", else "http".
  bool isTLS = false;
  Date opened;
  // When the upstream connection became ready.
  std::optional<Date> connected;
  // When the TLS session with the program was established.
  std::optional<Date> tlsEstablished;

  // A relay's connection as the gate saw its flow, opened at `opened`; nothing settled yet.
  static InspectedConnection of(const Uuid& id, const FlowEvent& event, Date opened) {
    InspectedConnection info;
    info.id = id;
    info.app = event.app;
    info.pid = event.pid;
    info.remote = event.remote;
    info.opened = opened;
    return info;
  }

  bool operator==(const InspectedConnection&) const = default;
};

}  // namespace corvane
