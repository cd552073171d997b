#pragma once
// Why a socket of the IPC layer could not be opened, reached or trusted.

#include <string>

namespace corvane {

struct IpcError {
  // A complete sentence for the user and the log.
  std::string message;
  // The errno value behind it, 0 when there is none.
  int systemError = 0;

  bool operator==(const IpcError&) const = default;
};

}  // namespace corvane
