#pragma once
// The Inspector's rules: what to do with an HTTP/1 exchange a rule matches (hold it at a breakpoint,
// answer locally, send it elsewhere, rewrite it, slow it down or block it), their JSON form and the
// lenient list reader every settings reader goes through.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane {

struct InspectorRuleMatch {
  // Every program when absent.
  std::optional<AppMatcher> app;
  // Any method when absent.
  std::optional<std::string> method;
  // Patterns exactly as typed; matching trims and interprets them.
  std::string host;
  std::string path;

  bool operator==(const InspectorRuleMatch&) const = default;
};

struct BreakpointOptions {
  bool pauseRequest = false;
  bool pauseResponse = false;

  bool operator==(const BreakpointOptions&) const = default;
};

struct RuleHeaderField {
  std::string name;
  std::string value;

  bool operator==(const RuleHeaderField&) const = default;
};

// The answer given instead of contacting the server.
struct LocalAnswer {
  std::int64_t status = 200;
  // In order, duplicates allowed.
  std::vector<RuleHeaderField> headers;
  std::vector<std::uint8_t> body;
  // The file the body was read from when the rule was made; applying the rule reads no file.
  std::optional<std::string> fileName;

  bool operator==(const LocalAnswer&) const = default;
};

// The server a request is sent to instead of its own.
struct RemoteTarget {
  std::string scheme;
  std::string host;
  // Absent: 443 for "https", 80 otherwise, decided where the target becomes an address.
  std::optional<std::uint16_t> port;

  bool operator==(const RemoteTarget&) const = default;
};

enum class RewriteSide : std::uint8_t { request, response };

std::string_view text(RewriteSide value);
// Case-sensitive: "Request" is no side.
std::optional<RewriteSide> parseRewriteSide(std::string_view text);

struct RewriteOperation {
  struct Op {
    struct SetHeader {
      std::string name;
      std::string value;
      bool operator==(const SetHeader&) const = default;
    };
    struct RemoveHeader {
      std::string name;
      bool operator==(const RemoveHeader&) const = default;
    };
    // `value` is JSON text; text that does not parse stands for a JSON string holding it.
    struct SetJSON {
      std::string path;
      std::string value;
      bool operator==(const SetJSON&) const = default;
    };
    struct ReplaceText {
      std::string find;
      std::string replace;
      bool operator==(const ReplaceText&) const = default;
    };

    std::variant<SetHeader, RemoveHeader, SetJSON, ReplaceText> value;

    static Op setHeader(std::string name, std::string value) { return {SetHeader{std::move(name), std::move(value)}}; }
    static Op removeHeader(std::string name) { return {RemoveHeader{std::move(name)}}; }
    static Op setJSON(std::string path, std::string value) { return {SetJSON{std::move(path), std::move(value)}}; }
    static Op replaceText(std::string find, std::string replace) {
      return {ReplaceText{std::move(find), std::move(replace)}};
    }

    template <class T>
    const T* as() const {
      return std::get_if<T>(&value);
    }

    bool operator==(const Op&) const = default;
  };

  RewriteSide side = RewriteSide::request;
  Op op;

  bool operator==(const RewriteOperation&) const = default;
};

struct SlowProfile {
  // Limits applied when a profile is read; one built in memory is kept and written as it is.
  static constexpr std::int64_t maxLatencyMs = 600000;
  static constexpr std::int64_t maxKbitPerSecond = 10000000;

  // Added once per request.
  std::int64_t latencyMs = 0;
  // 0: no bandwidth limit.
  std::int64_t kbitPerSecond = 0;

  bool operator==(const SlowProfile&) const = default;
};

struct InspectorRuleAction {
  // Operations in the order they apply.
  struct Rewrite {
    std::vector<RewriteOperation> operations;
    bool operator==(const Rewrite&) const = default;
  };
  // The HTTP status of the answer that replaces the exchange.
  struct Block {
    std::int64_t status = 403;
    bool operator==(const Block&) const = default;
  };

  std::variant<BreakpointOptions, LocalAnswer, RemoteTarget, Rewrite, SlowProfile, Block> value;

  static InspectorRuleAction breakpoint(BreakpointOptions options) { return {options}; }
  static InspectorRuleAction mapLocal(LocalAnswer answer) { return {std::move(answer)}; }
  static InspectorRuleAction mapRemote(RemoteTarget target) { return {std::move(target)}; }
  static InspectorRuleAction rewrite(std::vector<RewriteOperation> operations) {
    return {Rewrite{std::move(operations)}};
  }
  static InspectorRuleAction slow(SlowProfile profile) { return {profile}; }
  static InspectorRuleAction block(std::int64_t status) { return {Block{status}}; }

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  bool operator==(const InspectorRuleAction&) const = default;
};

// One rule; other records name it by `id`.
struct InspectorRule {
  // The rule format written by this version; lists keep only rules of this version or lower.
  static constexpr std::int64_t currentVersion = 1;

  std::int64_t version = currentVersion;
  Uuid id;
  std::string title;
  // A disabled rule stays in the list but never matches.
  bool enabled = true;
  InspectorRuleMatch match;
  InspectorRuleAction action;

  bool operator==(const InspectorRule&) const = default;
};

// A rule list read leniently: rules that cannot be read, and rules of a later format, are dropped
// without a word; the rest keep their order. Lists are written as plain arrays of rules.
struct LossyRules {
  std::vector<InspectorRule> rules;

  // Throws json::DecodeFailure only when `value` is not an array; `name` names it in the message.
  static LossyRules read(const json::Value& value, const std::string& name);

  bool operator==(const LossyRules&) const = default;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::InspectorRuleMatch> {
  static Value write(const InspectorRuleMatch& match, DateForm form);
  static InspectorRuleMatch read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::BreakpointOptions> {
  static Value write(const BreakpointOptions& options, DateForm form);
  static BreakpointOptions read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::RuleHeaderField> {
  static Value write(const RuleHeaderField& field, DateForm form);
  static RuleHeaderField read(const Reader& reader, DateForm form);
};

// "body" as standard Base64.
template <>
struct corvane::json::Codec<corvane::LocalAnswer> {
  static Value write(const LocalAnswer& answer, DateForm form);
  static LocalAnswer read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::RemoteTarget> {
  static Value write(const RemoteTarget& target, DateForm form);
  static RemoteTarget read(const Reader& reader, DateForm form);
};

// {"side": "request" | "response", "op": {"<case>": {labelled members}}}.
template <>
struct corvane::json::Codec<corvane::RewriteOperation> {
  static Value write(const RewriteOperation& operation, DateForm form);
  static RewriteOperation read(const Reader& reader, DateForm form);
};

// Reading clamps both values to their limits.
template <>
struct corvane::json::Codec<corvane::SlowProfile> {
  static Value write(const SlowProfile& profile, DateForm form);
  static SlowProfile read(const Reader& reader, DateForm form);
};

// {"<case>": {"_0": payload}}, or {"block": {"status": n}}.
template <>
struct corvane::json::Codec<corvane::InspectorRuleAction> {
  static Value write(const InspectorRuleAction& action, DateForm form);
  static InspectorRuleAction read(const Reader& reader, DateForm form);
};

// Every key required; no version check (that belongs to the list reader).
template <>
struct corvane::json::Codec<corvane::InspectorRule> {
  static Value write(const InspectorRule& rule, DateForm form);
  static InspectorRule read(const Reader& reader, DateForm form);
};
