#pragma once
// The Composer's flows in memory, in their list's order, with the selected one, and the one flow
// run, on a worker thread of its own. The list and the selection have no files and no signals: each
// edit says whether it changed anything, and the store saves "flows.json" and announces it. The
// run's worker gets a snapshot taken on the main thread (the store gathers it), waits there for
// the keyring's answers it needs (an unlock prompt never holds the window), and hands each step
// record and its end back through the mailbox. Main thread only, apart from the worker, which
// touches nothing of it.

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ComposerMailbox.hpp"
#include "ComposerWorker.hpp"
#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerSecrets.hpp"
#include "corvane/app/inspector/composer/ComposerTransport.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"

namespace corvane {

class ComposerFlows {
 public:
  struct Events {
    std::function<void()> runningFlowChanged;
    std::function<void()> liveRunChanged;
    // A run ended, its step records on show in liveRun: the run and the values its steps carried.
    std::function<void(const Uuid& flowID, FlowRunRecord, const VariableResolver::Layer& carried)> runFinished;
  };

  // What one flow run takes from the main thread, so edits made meanwhile change nothing of it.
  struct Run {
    ComposerFlow flow;
    std::optional<std::string> environmentName;
    VariableResolver::Layer environment;
    VariableResolver::Layer collection;
    VariableResolver::Layer saved;
    // The saved requests the steps name, by id.
    std::map<Uuid, ComposerRequest> requests;
    // The secrets known, and those the keyring is asked for.
    FixedSecrets::Table secrets;
    std::vector<std::pair<std::string, std::shared_future<std::string>>> reading;
  };

  ComposerFlows(std::shared_ptr<ComposerMailbox> mailbox, Events events);
  // Stops the run and waits for its worker.
  ~ComposerFlows();
  ComposerFlows(const ComposerFlows&) = delete;
  ComposerFlows& operator=(const ComposerFlows&) = delete;

  const std::vector<ComposerFlow>& all() const { return flows_; }
  // The flows of the file, when it gave a list (else those there are stay).
  void load(std::optional<std::vector<ComposerFlow>> flows);
  // The first flow of the id; none for an unknown id.
  const ComposerFlow* find(const Uuid& id) const;
  // The secret reference of every step's own copy of a request, which sends its secret too.
  std::set<std::string> secretRefs() const;

  const std::optional<Uuid>& selectedID() const { return selectedID_; }
  // False when the id was the selected one already.
  bool select(std::optional<Uuid> id);
  // The first flow whose id is the selected one; none without a selection or a match.
  const ComposerFlow* selected() const;

  // Appended last; its id.
  Uuid append(ComposerFlow flow);
  // Replaces the flow of the same id whole; false for an unknown id or an equal flow.
  bool update(const ComposerFlow& flow);
  // Removes every flow of the id; false when none had it.
  bool remove(const Uuid& id);
  // Appends a step naming the saved request; false for an unknown flow.
  bool addStep(const Uuid& flowID, const Uuid& requestID);
  // The run at the front of its flow's runs, the newest `limit` kept; false when the flow is gone.
  bool recordRun(const Uuid& flowID, FlowRunRecord run, std::size_t limit);

  // Starts the run, unless one is running.
  void run(Run snapshot, ComposerTransportPtr transport);
  // The step being sent ends "Cancelled", the rest are skipped; the run ends as any other.
  void stop();
  const std::optional<Uuid>& runningFlowID() const { return runningFlowID_; }
  // The newest record of each step of the running or last run, by step id.
  const std::map<Uuid, FlowStepRecord>& liveRun() const { return liveRun_; }

 private:
  void finishRun(FlowRunRecord run, const VariableResolver::Layer& carried);
  ComposerFlow* findMutable(const Uuid& id);

  std::shared_ptr<ComposerMailbox> mailbox_;
  Events events_;
  std::vector<ComposerFlow> flows_;
  std::optional<Uuid> selectedID_;
  std::vector<ComposerWorker> workers_;
  std::optional<Uuid> runningFlowID_;
  std::map<Uuid, FlowStepRecord> liveRun_;
  std::shared_ptr<ComposerCancel> runCancel_;
};

}  // namespace corvane
