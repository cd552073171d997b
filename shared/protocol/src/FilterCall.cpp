#include "corvane/shared/protocol/FilterCall.hpp"

#include <optional>
#include <utility>

namespace corvane {
namespace {

constexpr json::DateForm wireDates = json::DateForm::referenceSeconds;

static_assert(std::variant_size_v<FilterCall::Arguments> ==
                  static_cast<std::size_t>(FilterRequest::addSessionRuleWithReply) + 1,
              "one record per request");

// Runs inside json::decode: a failure names the request and the argument.
class ArgumentReader {
 public:
  ArgumentReader(const FilterRequestSchema& request, const std::vector<json::Value>& args)
      : request_(request), args_(args) {}

  const json::Value& at(std::size_t index) const {
    if (index >= args_.size()) fail(index, "is missing");
    return args_[index];
  }

  template <class Record>
  Record record(std::size_t index) const {
    json::Result<Record> decoded = json::from<Record>(at(index), wireDates);
    if (!decoded) fail(index, "could not be read: " + decoded.error().message);
    return std::move(*decoded);
  }

  template <class Record>
  std::vector<Record> records(std::size_t index) const {
    json::Result<std::vector<Record>> decoded = json::listFrom<Record>(at(index), wireDates);
    if (!decoded) fail(index, "could not be read: " + decoded.error().message);
    return std::move(*decoded);
  }

  std::string string(std::size_t index) const {
    const json::Value& value = at(index);
    if (!value.is_string()) fail(index, "is not a string");
    return value.get<std::string>();
  }

  Uuid uuid(std::size_t index) const {
    std::optional<Uuid> id = Uuid::parse(string(index));
    if (!id) fail(index, "is not a UUID");
    return *id;
  }

  std::int64_t integer(std::size_t index) const {
    const json::Value& value = at(index);
    if (!hasWireKind(value, WireKind::integer, Payload::none, false)) fail(index, "is not an integer");
    return value.get<std::int64_t>();
  }

  bool boolean(std::size_t index) const {
    const json::Value& value = at(index);
    if (!value.is_boolean()) fail(index, "is not a boolean");
    return value.get<bool>();
  }

  std::vector<std::string> strings(std::size_t index) const {
    const json::Value& value = at(index);
    if (!value.is_array()) fail(index, "is not a list of host names");
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const json::Value& item : value) {
      if (!item.is_string()) fail(index, "holds an entry that is not a host name");
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  std::int64_t fileIndex(std::size_t index) const {
    const json::Value& value = at(index);
    if (!hasWireKind(value, WireKind::fileHandle, Payload::none, false)) fail(index, "is not a file handle");
    return value.at("fd").get<std::int64_t>();
  }

 private:
  [[noreturn]] void fail(std::size_t index, const std::string& why) const {
    std::string sentence =
        "Argument " + std::to_string(index + 1) + " of \"" + std::string(request_.selector) + "\" " + why;
    if (!sentence.ends_with('.')) sentence += '.';
    json::fail(sentence);
  }

  const FilterRequestSchema& request_;
  const std::vector<json::Value>& args_;
};

FilterCall::Arguments decodeArguments(const FilterRequestSchema& request, const ArgumentReader& in) {
  using C = FilterCall;
  switch (request.request) {
    case FilterRequest::registerWithReply: return C::Register{};
    case FilterRequest::fetchRulesWithReply: return C::FetchRules{};
    case FilterRequest::updateRulesWithReply: return C::UpdateRules{in.records<Rule>(0)};
    case FilterRequest::fetchSettingsWithReply: return C::FetchSettings{};
    case FilterRequest::updateSettingsWithReply: return C::UpdateSettings{in.record<FilterSettings>(0)};
    case FilterRequest::respondToPromptDecision: return C::RespondToPrompt{in.uuid(0), in.record<PromptDecision>(1)};
    case FilterRequest::updateTrackerListWithReply: return C::UpdateTrackerList{in.strings(0)};
    case FilterRequest::updateInboundBlocksWithReply:
      return C::UpdateInboundBlocks{in.records<InboundBlockList::Entry>(0)};
    case FilterRequest::updateBlocklistIndexSha256WithReply:
      return C::UpdateBlocklistIndex{in.fileIndex(0), in.string(1)};
    case FilterRequest::fetchFilterVersionWithReply: return C::FetchFilterVersion{};
    case FilterRequest::appCheckInWithReply: return C::AppCheckIn{};
    case FilterRequest::appGoodbyeWithReply: return C::AppGoodbye{};
    case FilterRequest::inspectorCAWithReply: return C::InspectorCA{in.string(0)};
    case FilterRequest::fetchInspectorSessionsAfterLimitBodiesWithReply:
      return C::FetchInspectorSessions{in.integer(0), in.integer(1), in.boolean(2)};
    case FilterRequest::fetchInspectorRuleStateWithReply: return C::FetchInspectorRuleState{};
    case FilterRequest::resolveInspectorPauseDecisionWithReply:
      return C::ResolveInspectorPause{in.uuid(0), in.record<InspectorPauseDecision>(1)};
    case FilterRequest::updateOrganizationRulesWithReply: return C::UpdateOrganizationRules{in.records<Rule>(0)};
    case FilterRequest::addSessionRuleWithReply: return C::AddSessionRule{in.record<Rule>(0)};
  }
  json::fail("The filter does not know the request \"" + std::string(request.selector) + "\".");
}

}  // namespace

json::Result<FilterCall> decodeFilterCall(const FilterRequestSchema& request, const std::vector<json::Value>& args) {
  return json::decode([&] {
    const ArgumentReader in(request, args);
    return FilterCall{request.request, decodeArguments(request, in)};
  });
}

}  // namespace corvane
