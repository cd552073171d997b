#include "corvane/app/rules/RulesTexts.hpp"

#include "corvane/app/rules/RuleDraft.hpp"
#include "corvane/app/rules/RuleExplanations.hpp"

namespace corvane {

QVariantMap RulesTexts::texts() {
  static const QVariantMap map = [] {
    QVariantMap m;
    const auto put = [&m](const char* key, const QString& value) { m.insert(QString::fromLatin1(key), value); };
    // Rule editor.
    put("enabled", QStringLiteral("Enabled"));
    put("action", QStringLiteral("Action"));
    put("app", QStringLiteral("App"));
    put("remote", QStringLiteral("Remote"));
    put("lifetime", QStringLiteral("Lifetime"));
    put("matchBy", QStringLiteral("Match by"));
    put("host", QStringLiteral("Host"));
    put("port", QStringLiteral("Port"));
    put("protocol", QStringLiteral("Protocol"));
    put("expires", QStringLiteral("Expires"));
    put("expiresAt", QStringLiteral("Expires at"));
    put("limitToPort", QStringLiteral("Limit to port"));
    put("anyPort", QStringLiteral("any port"));
    put("never", QStringLiteral("never"));
    put("teamId", QStringLiteral("Team ID"));
    put("teamLabel", QStringLiteral("Team identifier"));
    put("teamPrompt", QStringLiteral("Optional, 10 characters"));
    put("prefix", QStringLiteral("Prefix"));
    put("prefixLabel", QStringLiteral("Signing identifier prefix"));
    put("prefixPrompt", QStringLiteral("deb."));
    put("prefixCaption", QStringLiteral("Matches every signed app whose identifier starts with this prefix."));
    put("path", QStringLiteral("Path"));
    put("pathLabel", QStringLiteral("Executable path"));
    put("pathPrompt", QStringLiteral("/usr/bin/curl"));
    put("anyAppCaption", QStringLiteral("Matches every app, signed or not. Use with a host, port or protocol."));
    put("appPrompt", QStringLiteral("Type a name or com.example.App"));
    put("appCaption", QStringLiteral("Type the signing identifier, e.g. deb.curl.curl. Apps you have seen autocomplete "
                                     "here once there is traffic."));
    put("identifierLabel", QStringLiteral("Signing identifier"));
    put("portPrompt", QStringLiteral("443"));
    put("deleteRule", QStringLiteral("Delete Rule"));
    put("cancel", QStringLiteral("Cancel"));
    put("thisRuleWill", QStringLiteral("This rule will"));
    put("specificity", QStringLiteral("Specificity"));
    put("specificityCaption", QStringLiteral("Higher wins. Each filled field narrows the rule."));
    put("againstOthers", QStringLiteral("Against your other rules"));
    put("pipsHelp", QStringLiteral("Host 4, port 2, protocol 1. Higher wins."));
    put("meterHost", QStringLiteral("Host 4"));
    put("meterPort", QStringLiteral("Port 2"));
    put("meterProtocol", QStringLiteral("Pr 1"));
    // Precedence pane.
    put("backToRules", QStringLiteral("Back to rules"));
    put("step1Title", QStringLiteral("Filter"));
    put("step1", QStringLiteral("Only enabled, unexpired rules whose app matcher matches the process are considered."));
    put("step2Title", QStringLiteral("Most specific wins"));
    put("step2", QStringLiteral("Specificity is host (4) + port (2) + protocol (1). Host and port (6) beats host only "
                                "(4), which beats an app wide rule (0)."));
    put("exactHostSwitch", QStringLiteral("Exact host beats domain suffix"));
    put("step3Title", QStringLiteral("Tie on specificity"));
    put("beats", QStringLiteral("beats"));
    put("and", QStringLiteral("and"));
    put("step4Title", QStringLiteral("Still tied"));
    put("step4", QStringLiteral("The older rule wins."));
    put("step5Title", QStringLiteral("No rule matches"));
    put("workedExample", QStringLiteral("Worked example"));
    put("fromYourRules", QStringLiteral("from your rules"));
    put("examplePlaceholder",
        QStringLiteral("The example appears once an app has connected. It runs on your own rules."));
    put("connectsTo", QStringLiteral("connects to"));
    put("everythingElse", QStringLiteral("Everything else"));
    put("noRuleMatchesDefault", QStringLiteral("No rule matches, default applies"));
    put("testConnection", QStringLiteral("Test a connection"));
    put("hostPrompt",
        QString::fromUtf8(exampleHostname.data()) + QStringLiteral(" or ") + QString::fromUtf8(exampleAddress.data()));
    put("tcp", QStringLiteral("TCP"));
    put("udp", QStringLiteral("UDP"));
    put("testNote", QStringLiteral("Runs your rules, Travel Mode and Network Lock on a made up flow. Tracker Blocker "
                                   "and VPN Kill Switch are not part of the test."));
    // Geek rules.
    put("newRule", QStringLiteral("New Rule"));
    put("newRuleHelp", QStringLiteral("New rule (Ctrl+N)"));
    put("searchPrompt", QStringLiteral("App, host, identifier"));
    put("columnOn", QStringLiteral("On"));
    put("columnAction", QStringLiteral("Action"));
    put("columnChange", QStringLiteral("Change"));
    put("columnApp", QStringLiteral("App"));
    put("columnHost", QStringLiteral("Host"));
    put("columnPort", QStringLiteral("Port"));
    put("columnProto", QStringLiteral("Proto"));
    put("columnExpires", QStringLiteral("Expires"));
    put("columnSpecificity", QStringLiteral("Specificity"));
    put("columnHits", QStringLiteral("Hits"));
    put("deleteThisRule", QStringLiteral("Delete this rule"));
    put("deleteRuleLabel", QStringLiteral("Delete rule"));
    put("editRuleItem", QStringLiteral("Edit Rule..."));
    put("duplicate", QStringLiteral("Duplicate"));
    put("noMatches", QStringLiteral("No matches"));
    put("tryAnotherSearch", QStringLiteral("Try another search."));
    put("noRules", QStringLiteral("No rules"));
    put("howPrecedenceWorks", QStringLiteral("How precedence works"));
    // Simple rules.
    put("appsAllowed", QStringLiteral("Apps you allowed"));
    put("appsAllowedEmpty", QStringLiteral("No app is allowed by a rule yet."));
    put("appsBlocked", QStringLiteral("Apps you blocked"));
    put("appsBlockedEmpty", QStringLiteral("No app is blocked yet."));
    put("remove", QStringLiteral("Remove"));
    put("removeRuleFor", QStringLiteral("Remove rule for "));
    put("ruleEnabledSuffix", QStringLiteral(" rule enabled"));
    put("appsWithoutDecision", QStringLiteral("Apps without a decision"));
    put("switchToGeek", QStringLiteral("Switch to Geek"));
    return m;
  }();
  return map;
}

int RulesTexts::specificityScore(bool host, bool port, bool transport) const {
  return static_cast<int>(SpecificityPips{host, port, transport}.score());
}

QString RulesTexts::specificityLabel(bool host, bool port, bool transport) const {
  return QStringLiteral("Specificity ") + QString::fromStdString(scoreText({host, port, transport}));
}

}  // namespace corvane
