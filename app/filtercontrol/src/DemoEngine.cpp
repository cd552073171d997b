#include "corvane/app/filtercontrol/DemoEngine.hpp"

#include <algorithm>
#include <cmath>

#include "corvane/shared/evaluation/RuleEngine.hpp"
#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {

namespace {

std::chrono::nanoseconds seconds(double value) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

}  // namespace

// The demo answers its own prompts.
class DemoEngine::Answers final : public PromptLink {
 public:
  explicit Answers(Weak engine) : engine_(std::move(engine)) {}
  void respond(const Uuid& id, const PromptDecision& decision) override {
    if (const auto self = engine_.lock()) (*self)->answer(id, decision);
  }

 private:
  Weak engine_;
};

DemoEngine::DemoEngine(ConnectionLog* log, RulesClient* rules, PromptCenter* prompts,
                       std::unique_ptr<DemoDevices> devices, SchedulerPtr mainThread, ClockPtr clock,
                       UserDefaultsPtr defaults, Generator generator)
    : log_(log),
      rules_(rules),
      prompts_(prompts),
      devices_(std::move(devices)),
      generator_(std::move(generator)),
      mainThread_(std::move(mainThread)),
      clock_(std::move(clock)),
      defaults_(std::move(defaults)),
      self_(std::make_shared<DemoEngine*>(this)) {
  // The centre takes a prompt off at its deadline; a late answer then changes nothing, as the
  // filter ignores an answer to a question that timed out.
  if (prompts_) {
    QObject::connect(prompts_, &PromptCenter::deadlinePassed, prompts_, [weak = Weak(self_)](const Uuid& id) {
      if (const auto self = weak.lock()) (*self)->issued_.erase(id);
    });
  }
}

DemoEngine::~DemoEngine() {
  if (ticker_) mainThread_->cancel(*ticker_);
  if (prompter_) mainThread_->cancel(*prompter_);
}

double DemoEngine::uniform(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(generator_);
}

double DemoEngine::uniformClosed(double low, double high) {
  return std::min(high, std::uniform_real_distribution<double>(low, std::nextafter(high, HUGE_VAL))(generator_));
}

int DemoEngine::uniformInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator_); }

bool DemoEngine::isFastTempo() const { return defaults_->stringValue(tempoKey) == "fast"; }

double DemoEngine::promptInterval() const {
  const double value = defaults_->doubleValue(promptIntervalKey).value_or(0);
  if (!(value >= shortestPromptInterval)) return defaultPromptInterval;
  return std::min(value, longestPromptInterval);
}

void DemoEngine::start() {
  if (isStarted()) return;
  seedRules();
  seedFlows();
  if (devices_) devices_->start();
  if (inspector_) inspector_->start();
  if (prompts_) {
    prompts_->setLink(std::make_shared<Answers>(Weak(self_)));
  }
  const DemoProgram& apt = demoPrograms()[demoProgram::apt];
  raisePrompt(apt.app, apt.hosts.front(), firstPromptSeconds);
  scheduleTick();
  schedulePromptPass();
}

void DemoEngine::attachInspector(std::shared_ptr<DemoInspectorFeed> feed) {
  if (isStarted() || !feed) return;
  inspector_ = std::make_unique<DemoInspectorTraffic>(std::move(feed), mainThread_, clock_,
                                                      DemoInspectorTraffic::Generator(generator_()));
}

void DemoEngine::seedRules() {
  if (!rules_) return;
  rules_->setRules(demoSeedRules(clock_->now()));
  FilterSettings settings = rules_->settings();
  settings.defaultVerdict = Verdict::ask;
  settings.inspector = DemoInspectorTraffic::settings();
  rules_->updateSettings(settings);
}

void DemoEngine::seedFlows() {
  const Date now = clock_->now();
  std::vector<FlowEvent> flows;
  flows.reserve(seededFlowCount);
  for (int i = 0; i < seededFlowCount; ++i) {
    const double offset = uniformClosed(0, seededSpan);
    flows.push_back(makeFlow(now - offset, 0, true));
  }
  std::ranges::stable_sort(flows, {}, &FlowEvent::date);
  if (!log_) return;
  for (const FlowEvent& flow : flows) log_->append(flow);
}

std::size_t DemoEngine::pickProgram() {
  const auto programs = demoPrograms();
  const double x = uniform(0, demoTotalWeight());
  double bound = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    bound += programs[i].weight;
    if (bound > x) return i;
  }
  return programs.size() - 1;
}

FlowEvent DemoEngine::makeFlow(Date date, std::size_t program, bool randomProgram) {
  const auto programs = demoPrograms();
  if (randomProgram) program = pickProgram();
  program = std::min(program, programs.size() - 1);
  const DemoProgram& chosen = programs[program];
  const DemoHost& host =
      chosen.hosts[static_cast<std::size_t>(uniformInt(0, static_cast<int>(chosen.hosts.size()) - 1))];

  FlowEvent flow;
  flow.id = Uuid::random();
  flow.date = date;
  flow.pid = chosen.pid;
  flow.app = chosen.app;
  flow.remote = RemoteEndpoint{host.address, host.port, host.name};
  flow.transport = host.udp ? TransportProtocol::udp : TransportProtocol::tcp;
  flow.direction = FlowDirection::outbound;

  const FilterSettings settings = rules_ ? rules_->settings() : FilterSettings{};
  const Verdict fallback = settings.networkLock || settings.travelMode ? Verdict::deny : settings.defaultVerdict;
  const RuleEngine engine(rules_ ? rules_->rules() : std::vector<Rule>{}, fallback, settings.preferExactHost);
  Verdict verdict = engine.decide(flow.app, flow.remote, flow.transport, date).verdict;
  if (verdict == Verdict::ask) verdict = uniformInt(0, 1) == 0 ? Verdict::allow : Verdict::ask;
  if (settings.networkLock)
    verdict = Verdict::deny;
  else if (settings.travelMode && verdict != Verdict::allow)
    verdict = Verdict::deny;
  flow.verdict = verdict;
  return flow;
}

void DemoEngine::tick() {
  const std::size_t program = pickProgram();
  const FlowEvent flow = makeFlow(clock_->now(), program, false);
  if (log_) log_->append(flow);
  if (isDemoBurstProgram(program) && uniform(0, 1) < 0.3) scheduleBurst(program, uniformInt(2, 5));
}

void DemoEngine::scheduleBurst(std::size_t program, int remaining) {
  if (remaining <= 0) return;
  mainThread_->scheduleAfter(std::chrono::milliseconds(uniformInt(90, 260)), [weak = Weak(self_), program, remaining] {
    const auto self = weak.lock();
    if (!self) return;
    DemoEngine& engine = **self;
    const FlowEvent flow = engine.makeFlow(engine.clock_->now(), program, false);
    if (engine.log_) engine.log_->append(flow);
    engine.scheduleBurst(program, remaining - 1);
  });
}

std::chrono::nanoseconds DemoEngine::drawTickPause() {
  return isFastTempo() ? seconds(uniformClosed(0.25, 1.1)) : seconds(uniformClosed(0.8, 3.2));
}

void DemoEngine::scheduleTick() {
  ticker_ = mainThread_->scheduleAfter(drawTickPause(), [weak = Weak(self_)] {
    const auto self = weak.lock();
    if (!self) return;
    (*self)->tick();
    (*self)->scheduleTick();
  });
}

void DemoEngine::schedulePromptPass() {
  prompter_ = mainThread_->scheduleAfter(seconds(promptInterval()), [weak = Weak(self_)] {
    const auto self = weak.lock();
    if (!self) return;
    (*self)->promptPass();
    (*self)->schedulePromptPass();
  });
}

void DemoEngine::promptPass() {
  if (!prompts_ || !prompts_->pending().empty()) return;
  const auto scenarios = demoPromptScenarios();
  const DemoPromptScenario& scenario =
      scenarios[static_cast<std::size_t>(uniformInt(0, static_cast<int>(scenarios.size()) - 1))];
  raisePrompt(scenario.app, scenario.host, promptSeconds);
}

void DemoEngine::raisePrompt(const AppIdentity& app, const DemoHost& host, double seconds) {
  const auto programs = demoPrograms();
  const auto known = std::ranges::find(programs, app, &DemoProgram::app);
  const Date now = clock_->now();

  FlowEvent flow;
  flow.id = Uuid::random();
  flow.date = now;
  flow.pid = known != programs.end() ? known->pid : programs[demoProgram::firefox].pid;
  flow.app = app;
  flow.remote = RemoteEndpoint{host.address, host.port, host.name};
  flow.transport = host.udp ? TransportProtocol::udp : TransportProtocol::tcp;
  flow.direction = FlowDirection::outbound;
  flow.verdict = Verdict::ask;

  const PromptRequest request{Uuid::random(), std::move(flow), now + seconds};
  issued_[request.id] = request;
  if (prompts_) prompts_->enqueue(request);
}

void DemoEngine::answer(const Uuid& id, const PromptDecision& decision) {
  const auto found = issued_.find(id);
  if (found == issued_.end()) return;
  const PromptRequest request = std::move(found->second);
  issued_.erase(found);
  const Date now = clock_->now();
  if (rules_) {
    if (auto rule = ruleFromPrompt(request.event, decision, now)) {
      std::vector<Rule> rules = rules_->rules();
      rules.push_back(std::move(*rule));
      rules_->setRules(std::move(rules));
    }
  }
  FlowEvent flow = request.event;
  flow.id = Uuid::random();
  flow.date = now;
  flow.verdict = decision.verdict == Verdict::deny ? Verdict::deny : Verdict::allow;
  if (log_) log_->append(flow);
}

}  // namespace corvane
