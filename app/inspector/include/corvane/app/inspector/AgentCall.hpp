#pragma once
// The coding-agent records the Inspector's analysis keeps: one API call to an AI provider, its
// token counts, and the price list its cost is reckoned with (US dollars per million tokens).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/SecretsDetector.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"
#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

enum class AgentEndpoint : std::uint8_t { messages, countTokens, chatCompletions, responses };

struct AgentUsage {
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cacheRead = 0;
  std::int64_t cacheWrite = 0;
  bool operator==(const AgentUsage&) const = default;
};

struct AgentRequestSummary {
  std::optional<std::string> model;
  bool operator==(const AgentRequestSummary&) const = default;
};

struct AgentResponseSummary {
  std::optional<std::string> model;
  AgentUsage usage;
  bool operator==(const AgentResponseSummary&) const = default;
};

struct AgentCall {
  // Its session's id, sequence, start and program.
  Uuid id;
  std::int64_t sequence = 0;
  Date started;
  AppIdentity app;
  AgentEndpoint endpoint = AgentEndpoint::messages;
  AgentRequestSummary request;
  AgentResponseSummary response;
  // The session is complete or failed: the usage will not change any more.
  bool isComplete = false;
  // The secrets found on the request side (headers, query, body), which the analysis fills in.
  std::vector<SecretFinding> secrets;

  bool operator==(const AgentCall&) const = default;

  // The call a session holds, when it is a POST to an AI provider's API path the parser knows.
  // The provider parsers have not landed yet, so this answers nothing for every session; the
  // analysis takes the parser as an argument, and its tests hand in calls of their own.
  static std::optional<AgentCall> parse(const InspectorSession& session, std::span<const StreamFrame> frames);
};

// US dollars per million tokens of each kind.
struct ModelPrice {
  double input = 0;
  double output = 0;
  double cacheWrite = 0;
  double cacheRead = 0;
  bool operator==(const ModelPrice&) const = default;
};

struct AgentPriceList {
  std::map<std::string, ModelPrice, std::less<>> models;

  std::optional<ModelPrice> price(std::string_view model) const;
  bool operator==(const AgentPriceList&) const = default;
};

// The list in use and where it came from.
struct AgentPrices {
  AgentPriceList list;
  std::string source;
  bool operator==(const AgentPrices&) const = default;
};

}  // namespace corvane
