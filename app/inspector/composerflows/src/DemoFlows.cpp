#include "corvane/app/inspector/composerflows/DemoFlows.hpp"

#include <condition_variable>
#include <mutex>

#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/FlowRunner.hpp"

namespace corvane {
namespace {

struct Recorded {
  int status;
  std::string reason;
  std::string body;
  double seconds;
};

Recorded answerFor(std::string_view url, bool orderFails) {
  const auto ends = [&](std::string_view path) {
    const auto query = url.find('?');
    const std::string_view bare = url.substr(0, query);
    return bare.size() >= path.size() && bare.substr(bare.size() - path.size()) == path;
  };
  if (ends("/login")) return {200, "OK", R"({"token":"eyJhbGciOiJIUzI1NiJ9.demo","expiresIn":3600})", 0.182};
  if (ends("/cart")) {
    return {200, "OK", R"({"items":[{"sku":"TEA-01","quantity":2},{"sku":"MUG-07","quantity":1}],"total":"34.50"})",
            0.094};
  }
  if (ends("/orders")) {
    if (orderFails) return {409, "Conflict", R"({"error":"out_of_stock","sku":"MUG-07"})", 0.121};
    return {201, "Created", R"({"id":"ord_8841","status":"paid","total":"34.50"})", 0.236};
  }
  if (ends("/health")) return {200, "OK", R"({"status":"ok","version":"2.14.0"})", 0.041};
  if (ends("/status")) return {200, "OK", R"({"database":"up","queue":"up","lagSeconds":0})", 0.067};
  return {404, "Not Found", R"({"error":"not_found"})", 0.038};
}

ComposerRequest request(std::string name, std::string method, std::string url) {
  ComposerRequest r;
  r.name = std::move(name);
  r.method = std::move(method);
  r.url = std::move(url);
  return r;
}

FlowStep inlineStep(ComposerRequest request) {
  FlowStep step;
  step.inlineRequest = std::move(request);
  return step;
}

ComposerFlow checkout() {
  ComposerFlow flow;
  flow.name = "Checkout";
  ComposerRequest login = request("Log in", "POST", "https://shop.example.com/api/login");
  login.headers = {{Uuid::random(), "Content-Type", "application/json", true}};
  login.body.kind = ComposerBodyKind::json;
  login.body.text = R"({"email":"ada@example.com","password":"{{password}}"})";
  login.extractions = {*parseExtraction("token = body.token")};
  ComposerRequest cart = request("Cart", "GET", "https://shop.example.com/api/cart");
  cart.headers = {{Uuid::random(), "Authorization", "Bearer {{token}}", true}};
  cart.checks = {*parseCheck("status == 200")};
  ComposerRequest order = request("Place order", "POST", "https://shop.example.com/api/orders");
  order.headers = {{Uuid::random(), "Authorization", "Bearer {{token}}", true}};
  FlowStep placing = inlineStep(order);
  placing.checks = {*parseCheck("status == 201"), *parseCheck("body.status == \"paid\"")};
  placing.extractions = {*parseExtraction("orderId = body.id")};
  FlowStep carting = inlineStep(cart);
  carting.checks = {*parseCheck("body.total exists")};
  flow.steps = {inlineStep(login), carting, placing};
  return flow;
}

ComposerFlow health() {
  ComposerFlow flow;
  flow.name = "Health checks";
  flow.continueOnFailure = true;
  FlowStep first = inlineStep(request("Health", "GET", "https://shop.example.com/health"));
  first.checks = {*parseCheck("time < 500 ms")};
  flow.steps = {first, inlineStep(request("Status", "GET", "https://shop.example.com/api/status"))};
  return flow;
}

ComposerFlow cleanup() {
  ComposerFlow flow;
  flow.name = "Nightly clean-up";
  flow.steps = {inlineStep(request("Log in", "POST", "https://shop.example.com/api/login")),
                inlineStep(request("Remove test orders", "DELETE", "https://shop.example.com/api/orders/test"))};
  return flow;
}

}  // namespace

std::expected<ComposerResponse, ComposerTransportError> DemoFlowTransport::send(const PreparedRequest& request,
                                                                                const ComposerOptions&,
                                                                                const EventCallback&,
                                                                                ComposerCancel* cancel) {
  const auto cancelled = [] {
    return std::unexpected(ComposerTransportError{ComposerTransportError::Kind::cancelled, "Cancelled"});
  };
  if (cancel && cancel->isCancelled()) return cancelled();
  const Recorded recorded = answerFor(request.url, orderFails_);
  if (holdOrders_ && request.url.ends_with("/orders") && cancel) {
    // Held until the run is stopped, as a slow server would hold it.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    cancel->setWaker([state] {
      const std::lock_guard lock(state->first);
      state->second.notify_all();
    });
    std::unique_lock lock(state->first);
    state->second.wait(lock, [&] { return cancel->isCancelled(); });
    return cancelled();
  }
  ComposerResponse response;
  response.status = recorded.status;
  response.reason = recorded.reason;
  response.headers = {{"Content-Length", std::to_string(recorded.body.size())},
                      {"Content-Type", "application/json; charset=utf-8"},
                      {"Server", "nginx"}};
  response.body.assign(recorded.body.begin(), recorded.body.end());
  response.size = response.body.size();
  response.finalURL = request.url;
  response.timing.total = recorded.seconds;
  response.timing.protocolName = "h2";
  return response;
}

void addDemoFlows(ComposerStore& store, Date now, bool replacing) {
  store.loadIfNeeded();
  if (replacing) {
    while (!store.flows().empty()) store.deleteFlow(store.flows().front().id);
  }
  if (!store.flows().empty()) return;
  const auto withRuns = [&](ComposerFlow flow, const std::vector<std::pair<double, bool>>& runs) {
    // Oldest first, so the newest ends up at the front.
    for (const auto& [ago, fails] : runs) {
      DemoFlowTransport transport(fails);
      const FixedSecrets secrets;
      const FlowRunner runner{&transport, &secrets, &VariableResolver::dynamicValue};
      const Date ended = now - ago;
      FlowRunner::Result result =
          runner.run(flow, "production", {{"password", "demo"}}, {}, {}, {}, {}, nullptr, [ended] { return ended; });
      flow.runs.insert(flow.runs.begin(), std::move(result.run));
    }
    return flow;
  };
  const std::vector<ComposerFlow> flows = {
      withRuns(checkout(), {{7'203, false}, {3'611, true}, {540, false}}),
      withRuns(health(), {{1'806, false}}),
      cleanup(),
  };
  for (const ComposerFlow& flow : flows) {
    // A file of the flow, runs kept: importing gives each its own id and keeps its records.
    (void)store.importFlow(FlowExport{flow}.encoded());
  }
  store.setSelectedFlowID(store.flows().front().id);
}

}  // namespace corvane
