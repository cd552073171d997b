#pragma once
// Names the program behind a flow: its process id and its identity (signing identifier, team
// identifier, executable path, code-directory hash), read from the code the process runs; and
// the process's parent. Every rule, prompt and event rests on this, so an identity is believed
// only as the running code proves it. Never fails and never logs: what cannot be read leaves
// only the path, or nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corvane/filter/ShardedCache.hpp"
#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/BoundedCache.hpp"

namespace corvane {

struct ResolvedApp {
  std::int32_t pid = 0;
  AppIdentity identity;
  // The identity manifest marks the program as one of the system's own (isPlatformSystemProgram).
  bool system = false;

  bool operator==(const ResolvedApp&) const = default;
};

struct ResolvedParent {
  // The parent's pid.
  std::int32_t pid = 0;
  AppIdentity identity;
  bool system = false;

  bool operator==(const ResolvedParent&) const = default;
};

// Identities proven against the running code, by process token (pid, start time, executable), so that a later, weaker
// reading of the same process (its file since replaced, say) can fall back on them. Each lapses a day after it was last
// proven or used.
class ProvenIdentities {
 public:
  static constexpr std::int64_t capacity = 1024;
  static constexpr double lifetime = 86400;

  ProvenIdentities() : entries_(capacity, lifetime) {}

  void prove(const AuditToken& token, const ResolvedApp& app, Date now) { entries_.set(app, token, now); }
  std::optional<ResolvedApp> proven(const AuditToken& token, Date now) { return entries_.value(token, now); }

 private:
  BoundedCache<AuditToken, ResolvedApp> entries_;
};

class AppIdentityResolver {
 public:
  static constexpr std::int64_t cacheCapacity = 512;
  // Program versions whose identity is kept for the kernel fast path's reports, and how long: past
  // the longest answer the kernel is given (60 s) and the reports of it still waiting to be read.
  static constexpr std::int64_t decidedCapacity = 4096;
  static constexpr double decidedLifetime = 120;

  // `lifetime`: seconds a resolution of a token and a parent look-up are reused (the filter: 30).
  AppIdentityResolver(CodeIdentitySourcePtr source, ClockPtr clock, double lifetime = 30);

  // The program behind a process token given as bytes. Anything but 32 bytes (no token at all
  // included) gives pid 0 and an identity with an empty path, and is not cached.
  ResolvedApp resolve(std::span<const std::uint8_t> auditToken);
  ResolvedApp resolve(const std::optional<AuditToken>& auditToken);

  // The parent of a process: none for a pid below 1, for a parent below 2 (a process the
  // system's first process took over has no parent of its own) and when the parent's path cannot
  // be read.
  std::optional<ResolvedParent> parent(std::int32_t pid);
  // The parent of `pid` when the host read it as `parentToken` (the kernel, as the process
  // connected): no parent for a pid below 2; the parent named earlier by that very token (same
  // pid, start and executable) without any read; else that parent read afresh while it still
  // runs what the token names; else, the parent gone or changed, as parent(pid) gives.
  std::optional<ResolvedParent> parent(std::int32_t pid, const AuditToken& parentToken);

  // What resolve gives, when it is known without reading the program's code: no token, or a
  // token named within the lifetime; none when it would have to be read.
  std::optional<ResolvedApp> knownResolution(const std::optional<AuditToken>& auditToken);
  // What parent gives, when it is known without reading the parent's code (only its pid is
  // read); none when it would have to be read.
  struct KnownParent {
    std::optional<ResolvedParent> parent;
  };
  std::optional<KnownParent> knownParent(std::int32_t pid);
  // The same for the process `child` names: once its parent was named, only the parent is looked
  // at (that it still runs what it ran then) and not the child's parent pid, since a process keeps
  // its parent while the parent lives; a parent that ended or ran other code since, and a child
  // not seen before, are looked up as knownParent(pid) does.
  std::optional<KnownParent> knownParent(const AuditToken& child);
  // What parent(pid, parentToken) gives for a parent the kernel read with the child, when that
  // token was named before: nothing is read. None when it was not.
  std::optional<KnownParent> knownParentOfToken(const AuditToken& parentToken);

  // Forgets every resolution and parent look-up: what names programs has changed. Identities
  // proven against running code stay, as they named that code.
  void forgetResolutions();

  // The identity proven for a program version (as the kernel fast path tells versions apart) when
  // the filter decided a flow of it that the kernel may answer again: the kernel's reports of that
  // version name it by this even once the process and its resolution are gone. Only a named
  // identity is kept. Forgotten with the kernel's answers (forgetDecided) and with the
  // resolutions (forgetResolutions); a version never decided for names nothing.
  void rememberDecided(const std::string& version, const ResolvedApp& app);
  std::optional<ResolvedApp> decided(const std::string& version);
  void forgetDecided();

 private:
  CodeIdentitySourcePtr source_;
  // Reads the parent `parentPID`, whose token was read as `token` (none: unreadable), and keeps it
  // by that token while the parent still runs it; none when its path cannot be read.
  std::optional<ResolvedParent> readParent(std::int32_t parentPID, const std::optional<AuditToken>& token);

  ClockPtr clock_;
  // Read for every flow, by every reader of the queue: in shards.
  ShardedCache<AuditToken, ResolvedApp> cache_;
  ShardedCache<std::int32_t, ResolvedParent> parentCache_;
  // The parents named so far, by their own token.
  ShardedCache<AuditToken, ResolvedParent> parentByToken_;
  // The parent's token, by the token of the child it was named for.
  ShardedCache<AuditToken, AuditToken> parentOfChild_;
  ProvenIdentities proven_;
  ShardedCache<std::string, ResolvedApp> decided_;
};

}  // namespace corvane
