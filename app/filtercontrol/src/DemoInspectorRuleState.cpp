#include "corvane/app/filtercontrol/DemoInspectorRuleState.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace corvane {

namespace {

Uuid fixedId(std::string_view text) { return Uuid::parse(text).value_or(Uuid{}); }

const Uuid& breakpointId() {
  static const Uuid id = fixedId("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B01");
  return id;
}
const Uuid& responseBreakpointId() {
  static const Uuid id = fixedId("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B02");
  return id;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

InspectorRule rule(std::string_view id, std::string title, InspectorRuleMatch match, InspectorRuleAction action,
                   bool enabled = true) {
  InspectorRule made;
  made.id = fixedId(id);
  made.title = std::move(title);
  made.enabled = enabled;
  made.match = std::move(match);
  made.action = std::move(action);
  return made;
}

InspectorPausedItem item(const Uuid& ruleID, std::string title, InspectorPausedItem::Phase phase, AppIdentity app,
                         Date now, double heldFor, EditableRequest request,
                         std::optional<EditableResponse> response = std::nullopt) {
  InspectorPausedItem made;
  made.id = Uuid::random();
  made.ruleID = ruleID;
  made.ruleTitle = std::move(title);
  made.phase = phase;
  made.app = std::move(app);
  made.pausedAt = now - heldFor;
  made.deadline = made.pausedAt + static_cast<double>(InspectorPausedItem::holdTime.count());
  made.request = std::move(request);
  made.response = std::move(response);
  return made;
}

EditableRequest request(std::string method, std::string url, std::vector<HTTPHeader> headers, std::string_view body) {
  EditableRequest made;
  made.method = std::move(method);
  made.url = std::move(url);
  made.headers = std::move(headers);
  made.body = bytesOf(body);
  made.bodySize = static_cast<std::int64_t>(made.body.size());
  return made;
}

}  // namespace

std::vector<InspectorRule> demoInspectorRules() {
  std::vector<InspectorRule> rules;
  rules.push_back(rule("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B03", "Staging API instead of production",
                       {std::nullopt, std::nullopt, "api.tallyhq.io", "/v2/*"},
                       InspectorRuleAction::mapRemote({"https", "staging.tallyhq.io", std::uint16_t{8443}})));
  rules.push_back(rule("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B01", "Review submissions",
                       {AppMatcher::path("/usr/bin/gnome-software"), std::string("POST"), "odrs.gnome.org", "/1.0/*"},
                       InspectorRuleAction::breakpoint({true, false})));
  rules.push_back(rule("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B02", "Player state",
                       {std::nullopt, std::string("GET"), "api.spotify.com", "/v1/me/player"},
                       InspectorRuleAction::breakpoint({false, true})));
  LocalAnswer flags;
  flags.status = 200;
  flags.headers = {{"Content-Type", "application/json"}};
  flags.body = bytesOf(R"({"newEditor":true,"darkMode":"auto"})");
  flags.fileName = "feature-flags.json";
  rules.push_back(rule("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B04", "Feature flags from a file",
                       {std::nullopt, std::nullopt, "config.tallyhq.io", "/flags"},
                       InspectorRuleAction::mapLocal(std::move(flags))));
  rules.push_back(
      rule("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B05", "", {std::nullopt, std::nullopt, "*.tallyhq.io", ""},
           InspectorRuleAction::rewrite(
               {{RewriteSide::request, RewriteOperation::Op::setHeader("X-Debug-Trace", "1")},
                {RewriteSide::response, RewriteOperation::Op::removeHeader("Strict-Transport-Security")}})));
  rules.push_back(rule("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B06", "Hotel Wi-Fi",
                       {AppMatcher::path("/usr/lib/firefox/firefox"), std::nullopt, "", ""},
                       InspectorRuleAction::slow({300, 750}), false));
  rules.push_back(rule("6F1D2C3B-4A59-4E2F-9B1C-0D8E7F6A5B07", "No telemetry",
                       {std::nullopt, std::nullopt, "telemetry.tallyhq.io", ""}, InspectorRuleAction::block(403)));
  return rules;
}

std::vector<InspectorPausedItem> demoPausedItems(Date now) {
  const AppIdentity software{std::nullopt, std::nullopt, "/usr/bin/gnome-software", std::nullopt};
  const AppIdentity spotify{std::string("com.spotify.Client"), std::nullopt, "/usr/share/spotify/spotify",
                            std::nullopt};
  std::vector<InspectorPausedItem> items;
  items.push_back(item(breakpointId(), "Review submissions", InspectorPausedItem::Phase::request, software, now, 12,
                       request("POST", "https://odrs.gnome.org/1.0/reviews/api/submit",
                               {{"Host", "odrs.gnome.org"},
                                {"User-Agent", "gnome-software/45.3"},
                                {"Content-Type", "application/json; charset=utf-8"},
                                {"Accept", "application/json"}},
                               "{\n  \"app_id\": \"org.gnome.Builder\",\n  \"locale\": \"en_GB\",\n  \"rating\": 80,\n"
                               "  \"summary\": \"Great for GNOME apps\",\n  \"version\": \"45.0\"\n}")));
  EditableResponse player;
  player.status = 200;
  player.headers = {{"Content-Type", "application/json; charset=utf-8"},
                    {"Cache-Control", "private, max-age=0"},
                    {"X-Request-Id", "7c1e9f20-2b4d"}};
  player.body = bytesOf(R"({"is_playing":true,"progress_ms":84213,"shuffle_state":false,"repeat_state":"off"})");
  player.bodySize = static_cast<std::int64_t>(player.body.size());
  items.push_back(item(responseBreakpointId(), "Player state", InspectorPausedItem::Phase::response, spotify, now, 7,
                       request("GET", "https://api.spotify.com/v1/me/player?market=from_token",
                               {{"Host", "api.spotify.com"}, {"Authorization", "Bearer BQD…redacted"}}, ""),
                       std::move(player)));
  items.push_back(item(breakpointId(), "Review submissions", InspectorPausedItem::Phase::request, software, now, 3,
                       request("POST", "https://odrs.gnome.org/1.0/reviews/api/moderate/upvote",
                               {{"Host", "odrs.gnome.org"}, {"Content-Type", "application/x-www-form-urlencoded"}},
                               "review_id=41872&user_hash=5f0c")));
  return items;
}

DemoInspectorRuleState::DemoInspectorRuleState(SchedulerPtr mainThread, ClockPtr clock)
    : mainThread_(std::move(mainThread)), clock_(std::move(clock)) {
  // Counts a morning of traffic would have left.
  const std::vector<std::int64_t> counts{1284, 37, 212, 96, 4411, 0, 1};
  const std::vector<InspectorRule> rules = demoInspectorRules();
  for (std::size_t index = 0; index < rules.size() && index < counts.size(); ++index) {
    hits_[rules[index].id.text()] = counts[index];
  }
  if (clock_) held_ = demoPausedItems(clock_->now());
}

void DemoInspectorRuleState::advance() {
  ++fetches_;
  // Traffic goes on: the busy rules count up a little at most polls.
  const std::vector<InspectorRule> rules = demoInspectorRules();
  if (fetches_ % 2 == 0) hits_[rules[0].id.text()] += 1;
  if (fetches_ % 3 == 0) hits_[rules[4].id.text()] += 2;
  if (!clock_) return;
  const Date now = clock_->now();
  std::erase_if(held_, [&](const InspectorPausedItem& held) { return held.deadline <= now; });
  if (!held_.empty()) {
    emptySince_.reset();
    return;
  }
  if (!emptySince_) emptySince_ = now;
  if (now - *emptySince_ >= 20) {
    held_ = demoPausedItems(now);
    for (const InspectorPausedItem& held : held_) hits_[held.ruleID.text()] += 1;
    emptySince_.reset();
  }
}

void DemoInspectorRuleState::fetchRuleState(StateDone done) {
  if (!done) return;
  advance();
  InspectorRuleState state{held_, hits_};
  if (!mainThread_) {
    done(std::move(state));
    return;
  }
  mainThread_->post([state = std::move(state), done = std::move(done)]() mutable { done(std::move(state)); });
}

void DemoInspectorRuleState::resolvePause(const Uuid& id, const InspectorPauseDecision& decision, ResolveDone done) {
  (void)decision;
  const bool held = std::erase_if(held_, [&](const InspectorPausedItem& item) { return item.id == id; }) > 0;
  const InspectorPauseOutcome outcome = held ? InspectorPauseOutcome::accepted : InspectorPauseOutcome::refused;
  if (!done) return;
  if (!mainThread_) {
    done(outcome);
    return;
  }
  mainThread_->post([outcome, done = std::move(done)] { done(outcome); });
}

}  // namespace corvane
