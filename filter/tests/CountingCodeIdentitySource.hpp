#pragma once
// A code identity source that counts every question put to it, over another that answers: for
// tests of what a caller reads of /proc (each question is one or more reads there).

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "corvane/platform/CodeIdentity.hpp"

namespace corvane::testing {

class CountingCodeIdentitySource final : public CodeIdentitySource {
 public:
  explicit CountingCodeIdentitySource(CodeIdentitySourcePtr inner) : inner_(std::move(inner)) {}

  int questions() const { return questions_.load(); }
  // Of those, the questions for a process's parent pid.
  int parentPIDQuestions() const { return parentPIDQuestions_.load(); }

  std::optional<AuditToken> auditToken(std::int32_t pid) const override {
    ++questions_;
    return inner_->auditToken(pid);
  }
  std::optional<std::string> executablePath(std::int32_t pid) const override {
    ++questions_;
    return inner_->executablePath(pid);
  }
  std::optional<std::int32_t> parentPID(std::int32_t pid) const override {
    ++questions_;
    ++parentPIDQuestions_;
    return inner_->parentPID(pid);
  }
  std::optional<std::uint32_t> userID(std::int32_t pid) const override {
    ++questions_;
    return inner_->userID(pid);
  }
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override {
    ++questions_;
    return inner_->identityOfFile(path);
  }
  std::optional<CodeIdentity> identityOfProcess(const AuditToken& token) const override {
    ++questions_;
    return inner_->identityOfProcess(token);
  }

 private:
  CodeIdentitySourcePtr inner_;
  mutable std::atomic<int> questions_ = 0;
  mutable std::atomic<int> parentPIDQuestions_ = 0;
};

}  // namespace corvane::testing
