#pragma once
// The application's queue of prompts waiting for the user's answer. The filter's link and the
// demo engine feed it and set the link that carries an answer away; the centre itself takes each
// prompt off the queue at its deadline, for both. Main thread only.

#include <QObject>
#include <cstdint>
#include <vector>

#include "corvane/app/prompts/PromptLink.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class PromptCenter : public QObject {
  Q_OBJECT

 public:
  // A deadline further away is waited as this: far beyond any prompt's, and within what every
  // scheduler's timers can hold.
  static constexpr double longestDeadlineWait = 7 * 24 * 3600.0;

  // `mainThread` times the deadlines, which are dates on `clock`.
  PromptCenter(SchedulerPtr mainThread, ClockPtr clock, QObject* parent = nullptr);
  ~PromptCenter() override;

  // The user the application runs as, whose programs' prompts come first (promptAskerRank);
  // this process's own uid unless a test sets another.
  std::uint32_t viewer() const { return viewer_; }
  void setViewer(std::uint32_t uid) { viewer_ = uid; }

  // The front first: the viewer's own programs' prompts, then root's, then other users', each in
  // the order they arrived; a newcomer never displaces the front one (promptInsertionIndex).
  const std::vector<PromptRequest>& pending() const { return pending_; }
  bool isPending(const Uuid& id) const;

  // Queues the request unless one with the same id is already waiting. At the request's deadline
  // (on the next turn when it passed already or is not a number) every waiting request with its
  // id leaves the queue unanswered and deadlinePassed tells the id, whether or not the prompt was
  // answered meanwhile.
  void enqueue(const PromptRequest& request);
  // Drops every waiting request with the id, unanswered. An id not waiting changes nothing.
  void remove(const Uuid& id);

  // Where answers go; replaced by whoever answers for the filter (the filter's link, the demo).
  const PromptLinkPtr& link() const { return link_; }
  void setLink(PromptLinkPtr link);

  // The user's answer: drops the request and hands the answer to the link. An answer to a
  // request that already left the queue (its deadline passed) still goes out: whoever asked
  // decides whether it is too late.
  void resolve(const Uuid& id, const PromptDecision& decision);

 Q_SIGNALS:
  void pendingChanged();
  void deadlinePassed(const Uuid& id);

 private:
  void deadlineReached(const Uuid& id, Scheduler::TimerId timer);

  SchedulerPtr mainThread_;
  ClockPtr clock_;
  std::uint32_t viewer_;
  std::vector<PromptRequest> pending_;
  PromptLinkPtr link_;
  // The deadline timers still to fire, cancelled when the centre goes.
  std::vector<Scheduler::TimerId> deadlines_;
};

}  // namespace corvane
