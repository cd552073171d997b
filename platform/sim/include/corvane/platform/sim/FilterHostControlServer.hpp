#pragma once
// Serves the control socket of a simulated filter host (FilterHostControl.hpp): each request is
// handed to the host as the system would, the delegate's answer goes back as the reply, and every
// accepted resume is pushed to every connected client. Only root and the owner may connect.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"

namespace corvane {

class FilterHostControlServer {
 public:
  struct Options {
    // Who may connect, any program of theirs: root and this process's user, unless set.
    std::vector<uid_t> allowedUids;
    // Turns a new flow's "pid" into the process's token; without it a "pid" is refused.
    CodeIdentitySourcePtr processes;
    IpcLimits limits;
    // More requests the socket serves, by method: the handler gets the request's arguments (an
    // array) on the connection's worker and gives the reply. The methods above cannot be replaced.
    std::map<std::string, std::function<json::Value(const json::Value& args)>> methods;
  };

  // Listens on "<run directory>/filter-host.sock".
  static std::expected<std::unique_ptr<FilterHostControlServer>, IpcError> listen(
      std::shared_ptr<SimulatedFilterHost> host, Options options = {});
  static std::expected<std::unique_ptr<FilterHostControlServer>, IpcError> listenAt(
      std::shared_ptr<SimulatedFilterHost> host, std::filesystem::path socketPath, Options options = {});

  // Removes the socket, closes the connections and waits for the requests under way.
  ~FilterHostControlServer();
  FilterHostControlServer(const FilterHostControlServer&) = delete;
  FilterHostControlServer& operator=(const FilterHostControlServer&) = delete;

  const std::filesystem::path& socketPath() const;
  // Clients connected now.
  std::size_t connectionCount() const;

  struct State;

 private:
  explicit FilterHostControlServer(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace corvane
