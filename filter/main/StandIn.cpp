#include "StandIn.hpp"

#include <expected>
#include <memory>

#include "corvane/platform/FilterHostControlServer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcCodeIdentitySource.hpp"
#include "corvane/platform/SimulatedFilterHost.hpp"

namespace corvane {

void useStandInHost(ContentFilterWatch::Environment& watching) {
  watching.makeHost = []() -> FilterHostPtr { return std::make_shared<SimulatedFilterHost>(); };
  // Open only while a host runs, so a driver that can connect finds it judging; while the filter
  // is off, connecting is refused. Only the watch touches it, under its lock.
  auto hostControl = std::make_shared<std::unique_ptr<FilterHostControlServer>>();
  watching.hostStarted = [hostControl](const FilterHostPtr& host) -> std::expected<void, FilterHostError> {
    FilterHostControlServer::Options control;
    control.processes = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
    auto listening = FilterHostControlServer::listen(std::static_pointer_cast<SimulatedFilterHost>(host), control);
    if (!listening) {
      Logger("quillot.corvane.filter", "filter").error("filter host control socket failed: " + listening.error().message);
      return std::unexpected(FilterHostError{listening.error().message});
    }
    *hostControl = std::move(*listening);
    return {};
  };
  watching.hostStopping = [hostControl](const FilterHostPtr&) { hostControl->reset(); };
}

}  // namespace corvane
