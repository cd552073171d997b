#include "corvane/filter/PromptAnswerRule.hpp"

namespace corvane {

namespace {

// How far the walks go up the tree; a longer chain is refused rather than half judged.
constexpr int maxAncestorSteps = 128;

std::unexpected<std::string> refuse(const ProcessLineage& answerer, const std::string& why) {
  return std::unexpected("Pid " + std::to_string(answerer.pid) + " may not answer this prompt: " + why + ".");
}

// The live parent of `child`; none at the top of the tree, the service manager (pid 1), which
// belongs to no user's session and starts everything in the end. A parent that started after its child
// is another process given the parent's pid since: the tree changed while it was walked.
std::expected<std::optional<ProcessLineage>, std::string> parentOf(const ProcessTable& processes,
                                                                   const ProcessLineage& child) {
  if (child.parentPID <= 1 || child.parentPID == child.pid) return std::nullopt;
  std::optional<ProcessLineage> parent = processes.lineage(child.parentPID);
  if (!parent) return std::unexpected("the parent of pid " + std::to_string(child.pid) + " cannot be looked at");
  if (parent->startTime > child.startTime) {
    return std::unexpected("the process tree changed while it was looked at");
  }
  return parent;
}

}  // namespace

std::expected<void, std::string> mayAnswerPromptOf(const ProcessTable& processes, const ProcessLineage& answerer,
                                                   const ProcessLineage& asker) {
  const std::optional<ProcessLineage> now = processes.lineage(answerer.pid);
  if (!now || !now->isSameProcess(answerer)) return refuse(answerer, "it has ended");
  if (now->isSameProcess(asker)) return refuse(answerer, "it is the program that asked");
  if (now->session == asker.session) return refuse(answerer, "it is in the session of the program that asked");
  if (now->processGroup == asker.processGroup) {
    return refuse(answerer, "it is in the process group of the program that asked");
  }
  if (now->terminal == 0) return refuse(answerer, "it has no controlling terminal");
  if (now->terminal == asker.terminal) {
    return refuse(answerer, "it answers from the terminal of the program that asked");
  }

  // Up from the answerer: the asker is not among its ancestors. An ancestor in the asker's session
  // is no sign: on a desktop the user's terminal often descends from the session that started the
  // asking program too, and code of the asker's that leaves its session first is not told apart by it.
  ProcessLineage current = *now;
  for (int step = 0;; ++step) {
    if (step == maxAncestorSteps) return refuse(answerer, "its chain of parents is too long to judge");
    auto parent = parentOf(processes, current);
    if (!parent) return refuse(answerer, parent.error());
    if (!*parent) break;
    if ((*parent)->isSameProcess(asker)) return refuse(answerer, "it was started by the program that asked");
    current = **parent;
  }

  // Up from the asker, while it still runs: the answerer is not among its ancestors.
  if (std::optional<ProcessLineage> asking = processes.lineage(asker.pid); asking && asking->isSameProcess(asker)) {
    current = *asking;
    for (int step = 0;; ++step) {
      if (step == maxAncestorSteps)
        return refuse(answerer, "the chain of parents of the program that asked is too long");
      auto parent = parentOf(processes, current);
      if (!parent) return refuse(answerer, parent.error());
      if (!*parent) break;
      if ((*parent)->isSameProcess(*now)) return refuse(answerer, "it started the program that asked");
      current = **parent;
    }
  }
  return {};
}

}  // namespace corvane
