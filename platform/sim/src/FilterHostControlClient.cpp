#include "corvane/platform/sim/FilterHostControlClient.hpp"

#include <unistd.h>

#include <condition_variable>
#include <future>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {

namespace {

// What arrives without being asked for, shared with the connection's callbacks.
struct Pushed {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<SimulatedFilterHost::Resume> resumes;
  bool closed = false;

  void take(const json::Value& body) {
    const auto event = body.find("event");
    const auto args = body.find("args");
    if (event == body.end() || *event != FilterHostControl::resumedEvent || args == body.end() || !args->is_array() ||
        args->size() != 1) {
      return;
    }
    json::Result<SimulatedFilterHost::Resume> resume = json::from<SimulatedFilterHost::Resume>((*args)[0]);
    if (!resume) return;
    std::lock_guard lock(mutex);
    resumes.push_back(std::move(*resume));
    changed.notify_all();
  }
};

template <class Reply>
std::expected<Reply, FilterHostError> replyOf(std::expected<json::Value, FilterHostError> value) {
  if (!value) return std::unexpected(value.error());
  if (value->is_object() && value->contains("error")) {
    const json::Value& error = value->at("error");
    return std::unexpected(
        FilterHostError{error.is_string() ? error.get<std::string>() : "The filter host refused the request."});
  }
  json::Result<Reply> reply = json::from<Reply>(*value);
  if (!reply)
    return std::unexpected(FilterHostError{"The filter host's reply could not be read. " + reply.error().message});
  return std::move(*reply);
}

}  // namespace

struct FilterHostControlClient::State {
  Options options;
  std::shared_ptr<Pushed> pushed = std::make_shared<Pushed>();
  std::unique_ptr<IpcLoop> loop = std::make_unique<IpcLoop>("filter.driver");
  std::shared_ptr<ThreadScheduler> timers = std::make_shared<ThreadScheduler>("quillot.corvane.filter.driver");
  std::shared_ptr<IpcRequester> requester;
};

std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> FilterHostControlClient::connect() {
  return connect(Options{});
}

std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> FilterHostControlClient::connectAt(
    const std::filesystem::path& socketPath) {
  return connectAt(socketPath, Options{});
}

std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> FilterHostControlClient::connect(Options options) {
  return connectAt(paths::serviceSocket(FilterHostControl::service), std::move(options));
}

std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> FilterHostControlClient::connectAt(
    const std::filesystem::path& socketPath, Options options) {
  auto state = std::make_shared<State>();
  std::vector<uid_t> uids = options.serverUids;
  if (uids.empty()) uids = {0, ::geteuid()};
  state->options = std::move(options);
  IpcClient client(*state->loop, IpcPeerPolicy{std::move(uids), {}, false});
  auto connection = client.connectAt(socketPath);
  if (!connection) return std::unexpected(connection.error());
  std::weak_ptr<Pushed> pushed = state->pushed;
  state->requester = IpcRequester::start(std::move(*connection), state->timers,
                                         {[pushed](IpcMessage message) {
                                            if (auto events = pushed.lock()) events->take(message.body);
                                          },
                                          [pushed](IpcCloseReason) {
                                            auto events = pushed.lock();
                                            if (!events) return;
                                            std::lock_guard lock(events->mutex);
                                            events->closed = true;
                                            events->changed.notify_all();
                                          }});
  return std::unique_ptr<FilterHostControlClient>(new FilterHostControlClient(std::move(state)));
}

FilterHostControlClient::FilterHostControlClient(std::shared_ptr<State> state) : state_(std::move(state)) {}

FilterHostControlClient::~FilterHostControlClient() {
  state_->requester->connection()->close();
  // Closing runs the connection's last callbacks on the loop before its thread ends.
  state_->loop.reset();
}

std::expected<json::Value, FilterHostError> FilterHostControlClient::call(std::string_view method, json::Value args) {
  using Kind = IpcRequester::Outcome::Kind;
  auto done = std::make_shared<std::promise<IpcRequester::Outcome>>();
  std::future<IpcRequester::Outcome> outcome = done->get_future();
  state_->requester->request(method, std::move(args), state_->options.timeout, nullptr,
                             [done](IpcRequester::Outcome result) { done->set_value(std::move(result)); });
  // The requester completes every request exactly once: replied, closed, timed out or not sent.
  IpcRequester::Outcome result = outcome.get();
  switch (result.kind) {
    case Kind::replied: return std::move(result.reply);
    case Kind::closed: return std::unexpected(FilterHostError{"The connection to the filter host has closed."});
    case Kind::timedOut: return std::unexpected(FilterHostError{"The filter host did not answer in time."});
    case Kind::notSent: break;
  }
  return std::unexpected(FilterHostError{"The request could not be sent to the filter host."});
}

std::expected<FilterHostControl::NewFlowReply, FilterHostError> FilterHostControlClient::newFlow(const NewFlow& flow) {
  json::Result<json::Value> body = json::encode([&] { return json::to(flow); });
  if (!body) return std::unexpected(FilterHostError{body.error().message});
  return replyOf<FilterHostControl::NewFlowReply>(
      call(FilterHostControl::newFlowMethod, json::Value::array({std::move(*body)})));
}

std::expected<FilterHostControl::NewFlowReply, FilterHostError> FilterHostControlClient::newFlowOfProcess(
    const NewFlow& flow, std::int32_t pid) {
  NewFlow tokenless = flow;
  tokenless.sourceAppAuditToken.clear();
  tokenless.sourceProcessAuditToken.clear();
  json::Value body = json::to(tokenless);
  body["pid"] = pid;
  return replyOf<FilterHostControl::NewFlowReply>(
      call(FilterHostControl::newFlowMethod, json::Value::array({std::move(body)})));
}

std::expected<FilterHostControl::DataReply, FilterHostError> FilterHostControlClient::data(
    const Uuid& flow, FilterFlowDirection direction, std::span<const std::uint8_t> bytes) {
  json::Value request = {{"flow", flow.text()},
                         {"direction", std::string(directionText(direction))},
                         {"bytes", FilterHostControl::encodeBytes(bytes)}};
  return replyOf<FilterHostControl::DataReply>(call(FilterHostControl::dataMethod, json::Value::array({request})));
}

std::expected<FilterHostControl::DataReply, FilterHostError> FilterHostControlClient::complete(
    const Uuid& flow, FilterFlowDirection direction) {
  json::Value request = {{"flow", flow.text()}, {"direction", std::string(directionText(direction))}};
  return replyOf<FilterHostControl::DataReply>(call(FilterHostControl::completeMethod, json::Value::array({request})));
}

std::vector<SimulatedFilterHost::Resume> FilterHostControlClient::resumes() const {
  std::lock_guard lock(state_->pushed->mutex);
  return state_->pushed->resumes;
}

std::optional<NewFlowVerdict> FilterHostControlClient::waitForResume(const Uuid& flow,
                                                                     std::chrono::milliseconds patience) const {
  Pushed& pushed = *state_->pushed;
  std::unique_lock lock(pushed.mutex);
  std::optional<NewFlowVerdict> found;
  pushed.changed.wait_for(lock, patience, [&] {
    for (const SimulatedFilterHost::Resume& resume : pushed.resumes) {
      if (resume.flow == flow) {
        found = resume.verdict;
        return true;
      }
    }
    return pushed.closed;
  });
  return found;
}

bool FilterHostControlClient::isConnected() const {
  std::lock_guard lock(state_->pushed->mutex);
  return !state_->pushed->closed;
}

int runFilterHostSession(FilterHostControlClient& client, std::istream& commands, std::ostream& out) {
  int failed = 0;
  std::size_t printedResumes = 0;
  const auto printResumes = [&] {
    const std::vector<SimulatedFilterHost::Resume> resumes = client.resumes();
    for (; printedResumes < resumes.size(); ++printedResumes) {
      out << json::write(json::Value{{"event", FilterHostControl::resumedEvent},
                                     {"args", json::Value::array({json::to(resumes[printedResumes])})}})
          << '\n';
    }
  };
  const auto fail = [&](const std::string& sentence) {
    out << json::write(json::Value{{"error", sentence}}) << '\n';
    ++failed;
  };

  std::string line;
  while (std::getline(commands, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    json::Result<json::Value> command = json::parse(line);
    if (!command || !command->is_object()) {
      fail(command ? "A command must be a JSON object." : command.error().message);
      continue;
    }
    if (command->contains("wait")) {
      struct Wait {
        Uuid flow;
        double seconds;
      };
      json::Result<Wait> wait = json::decode([&] {
        json::Reader r(*command);
        const double seconds = r.optionalNumber("seconds").value_or(30);
        if (!(seconds >= 0 && seconds <= 86400)) json::fail("The value of \"seconds\" must lie between 0 and 86400.");
        return Wait{r.uuid("wait"), seconds};
      });
      if (!wait) {
        fail(wait.error().message);
        continue;
      }
      const auto patience = std::chrono::milliseconds(static_cast<std::int64_t>(wait->seconds * 1000));
      if (!client.waitForResume(wait->flow, patience)) {
        printResumes();
        fail("The flow " + wait->flow.text() + " was not resumed.");
        continue;
      }
      printResumes();
      continue;
    }
    const auto method = command->find("method");
    const auto args = command->find("args");
    if (method == command->end() || !method->is_string() || (args != command->end() && !args->is_array())) {
      fail("A command needs a \"method\" text and, optionally, an \"args\" array.");
      continue;
    }
    std::expected<json::Value, FilterHostError> reply =
        client.call(method->get<std::string>(), args == command->end() ? json::Value::array() : *args);
    printResumes();
    if (!reply) {
      fail(reply.error().message);
      continue;
    }
    out << json::write(json::Value{{"reply", *reply}}) << '\n';
    if (reply->is_object() && reply->contains("error")) ++failed;
  }
  printResumes();
  return failed;
}

}  // namespace corvane
