#include "ComposerFlows.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "corvane/app/inspector/composer/FlowRunner.hpp"

namespace corvane {

ComposerFlows::ComposerFlows(std::shared_ptr<ComposerMailbox> mailbox, Events events)
    : mailbox_(std::move(mailbox)), events_(std::move(events)) {}

ComposerFlows::~ComposerFlows() {
  if (runCancel_) runCancel_->cancel();
  for (ComposerWorker& worker : workers_) worker.thread.join();
}

void ComposerFlows::load(std::optional<std::vector<ComposerFlow>> flows) {
  if (flows) flows_ = std::move(*flows);
}

const ComposerFlow* ComposerFlows::find(const Uuid& id) const {
  const auto found = std::find_if(flows_.begin(), flows_.end(), [&](const ComposerFlow& f) { return f.id == id; });
  return found == flows_.end() ? nullptr : &*found;
}

ComposerFlow* ComposerFlows::findMutable(const Uuid& id) {
  const auto found = std::find_if(flows_.begin(), flows_.end(), [&](const ComposerFlow& f) { return f.id == id; });
  return found == flows_.end() ? nullptr : &*found;
}

std::set<std::string> ComposerFlows::secretRefs() const {
  std::set<std::string> refs;
  for (const ComposerFlow& flow : flows_) {
    for (const FlowStep& step : flow.steps) {
      if (step.inlineRequest) refs.insert(step.inlineRequest->auth.secretRef);
    }
  }
  return refs;
}

bool ComposerFlows::select(std::optional<Uuid> id) {
  if (id == selectedID_) return false;
  selectedID_ = id;
  return true;
}

const ComposerFlow* ComposerFlows::selected() const { return selectedID_ ? find(*selectedID_) : nullptr; }

Uuid ComposerFlows::append(ComposerFlow flow) {
  const Uuid id = flow.id;
  flows_.push_back(std::move(flow));
  return id;
}

bool ComposerFlows::update(const ComposerFlow& flow) {
  ComposerFlow* found = findMutable(flow.id);
  if (!found || *found == flow) return false;
  *found = flow;
  return true;
}

bool ComposerFlows::remove(const Uuid& id) {
  return std::erase_if(flows_, [&](const ComposerFlow& f) { return f.id == id; }) > 0;
}

bool ComposerFlows::addStep(const Uuid& flowID, const Uuid& requestID) {
  ComposerFlow* found = findMutable(flowID);
  if (!found) return false;
  FlowStep step;
  step.requestRef = requestID;
  found->steps.push_back(std::move(step));
  return true;
}

bool ComposerFlows::recordRun(const Uuid& flowID, FlowRunRecord run, std::size_t limit) {
  ComposerFlow* found = findMutable(flowID);
  if (!found) return false;
  found->runs.insert(found->runs.begin(), std::move(run));
  if (found->runs.size() > limit) found->runs.resize(limit);
  return true;
}

void ComposerFlows::run(Run snapshot, ComposerTransportPtr transport) {
  if (runningFlowID_) return;
  joinFinishedWorkers(workers_);
  runningFlowID_ = snapshot.flow.id;
  liveRun_.clear();
  events_.runningFlowChanged();
  events_.liveRunChanged();
  auto cancel = std::make_shared<ComposerCancel>();
  runCancel_ = cancel;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([run = std::move(snapshot), cancel, done, transport = std::move(transport), self = this,
                      mailbox = mailbox_]() mutable {
    // A run stopped while the keyring is asked sends nothing; its steps are skipped as cancelled.
    for (const auto& [ref, answer] : run.reading) {
      auto value = awaitSecret(answer, *cancel);
      run.secrets.insert_or_assign(ref, value.value_or(""));
      if (!value) break;
    }
    const FixedSecrets secrets(std::move(run.secrets));
    const FlowRunner runner{transport.get(), &secrets, &VariableResolver::dynamicValue};
    FlowRunner::Result result = runner.run(
        run.flow, run.environmentName, run.environment, run.collection, run.saved, run.requests,
        [&](const FlowStepRecord& record) {
          mailbox->post([record, self] {
            self->liveRun_.insert_or_assign(record.stepID, record);
            self->events_.liveRunChanged();
          });
        },
        cancel.get());
    mailbox->post(
        [result = std::move(result), self]() mutable { self->finishRun(std::move(result.run), result.carried); });
    done->store(true);
  });
  workers_.push_back({std::move(thread), std::move(done)});
}

void ComposerFlows::stop() {
  if (runCancel_) runCancel_->cancel();
}

void ComposerFlows::finishRun(FlowRunRecord run, const VariableResolver::Layer& carried) {
  const Uuid flowID = *runningFlowID_;
  runningFlowID_.reset();
  runCancel_.reset();
  for (const FlowStepRecord& record : run.steps) liveRun_.insert_or_assign(record.stepID, record);
  events_.runningFlowChanged();
  events_.liveRunChanged();
  events_.runFinished(flowID, std::move(run), carried);
}

}  // namespace corvane
