#pragma once
// Why a socket of the IPC layer could not be opened, reached or trusted.

#include <expected>
#include <string>
#include <system_error>

namespace corvane {

struct IpcError {
  // A complete sentence for the user and the log.
  std::string message;
  // The errno value behind it, 0 when there is none.
  int systemError = 0;

  bool operator==(const IpcError&) const = default;
};

// The error `message` names, with the system's words for `error` after it when there is one,
// ended as a sentence.
inline std::unexpected<IpcError> ipcFailure(std::string message, int error = 0) {
  if (error != 0) message += ": " + std::generic_category().message(error);
  return std::unexpected(IpcError{message + ".", error});
}

}  // namespace corvane
