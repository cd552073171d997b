#pragma once
// A stand-in for the system's authorization service, for tests and the stand-in filter: it answers
// each action from a table (a default for the rest), notes every subject it was asked about, and
// can hold its answers until a test lets them go, as a user slow to type a password would.
// Answers are given on a thread of its own, in the order asked.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane/platform/AuthorizationCheck.hpp"

namespace corvane {

class TableAuthorizationCheck final : public AuthorizationCheck {
 public:
  struct Asked {
    std::int32_t pid = 0;
    std::uint64_t startTime = 0;
    std::uint32_t uid = 0;
    bool withPidfd = false;
    std::string actionId;
    bool operator==(const Asked&) const = default;
  };

  // The tests-only environment setting that the stand-in filter reads.
  static constexpr std::string_view environmentVariable = "CORVANE_TEST_AUTHORIZATION";

  explicit TableAuthorizationCheck(AuthorizationAnswer fallback);
  // "allow", "deny" or "unavailable", as the stand-in filter's setting gives it; unset means deny.
  // Another value is an error sentence.
  static std::expected<std::shared_ptr<TableAuthorizationCheck>, std::string> fromSetting(const char* value);

  // Answers every check still held or queued as unavailable.
  ~TableAuthorizationCheck() override;
  TableAuthorizationCheck(const TableAuthorizationCheck&) = delete;
  TableAuthorizationCheck& operator=(const TableAuthorizationCheck&) = delete;

  void check(AuthorizationSubject subject, std::string_view actionId, Done done) override;

  void setAnswer(std::string actionId, AuthorizationAnswer answer);
  void setFallback(AuthorizationAnswer answer);
  // From now on checks wait unanswered until release().
  void hold();
  // Answers the held checks, in order, and stops holding.
  void release();
  // Checks asked and not yet answered.
  std::size_t waiting() const;
  std::vector<Asked> asked() const;

 private:
  struct Pending {
    std::string actionId;
    Done done;
  };

  void run();
  AuthorizationAnswer answerFor(const std::string& actionId) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, AuthorizationAnswer, std::less<>> answers_;
  AuthorizationAnswer fallback_;
  bool holding_ = false;
  bool stopping_ = false;
  std::vector<Asked> asked_;
  std::deque<Pending> held_;
  std::deque<Pending> ready_;
  std::size_t answering_ = 0;
  std::thread thread_;
};

}  // namespace corvane
