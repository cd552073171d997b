#pragma once
// A stand-in for the application's removal, for tests: it records each program folder it is asked
// to remove and answers, through the scheduler it was given, with the failure a test scripts or
// success. One thread only.

#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/ApplicationRemoval.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class RecordingApplicationRemoval final : public ApplicationRemoval {
 public:
  explicit RecordingApplicationRemoval(SchedulerPtr callbacks) : callbacks_(std::move(callbacks)) {}

  void removeApplication(const std::string& programFolder, Completion done) override {
    removed.push_back(programFolder);
    std::expected<void, std::string> outcome;
    if (failure) outcome = std::unexpected(*failure);
    callbacks_->post([done = std::move(done), outcome] {
      if (done) done(outcome);
    });
  }

  std::vector<std::string> removed;
  // Every removal fails with this sentence while it is set.
  std::optional<std::string> failure;

 private:
  SchedulerPtr callbacks_;
};

}  // namespace corvane
