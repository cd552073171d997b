#include "corvane/app/connections/ConnectionsTexts.hpp"

namespace corvane {

QVariantMap ConnectionsTexts::texts() {
  static const QVariantMap map = {
      // The simple list.
      {"show", "Show"},
      {"simpleSearchPrompt", "App or server"},
      {"wholeApp", "Whole app"},
      {"openInApps", "Open in Apps"},
      {"sparkHelp", "Connections over the last hour. Red is blocked."},
      {"expanded", "Expanded"},
      {"collapsed", "Collapsed"},
      {"hideHint", "Hides the servers"},
      {"showHint", "Shows the servers"},
      {"exportTitle", "Export rules"},
      {"exportHelp", "Export the shown connections as allow rules you can import in Rules"},
      {"ok", "OK"},
      // The geek table and its toolbar.
      {"geekSearchPrompt", "App, host, address, id, port"},
      {"clearFilters", "Clear filters"},
      {"hint", "Double click a row to create a rule"},
      {"verdictHelp", "Show flows by verdict"},
      {"protocolHelp", "Show flows by protocol"},
      {"protocolTitle", "Protocol"},
      {"columnsTitle", "Columns"},
      {"columnsHelp", "Show PID, Team or Signing ID as columns"},
      {"optionalColumns", "Optional columns"},
      {"inspectorTitle", "Inspector"},
      {"inspectorHelp", "Show or hide the inspector"},
      {"selectTitle", "Select a connection"},
      {"selectDescription", "The decision, the remote end and the process show here."},
      // The inspector.
      {"remote", "Remote"},
      {"process", "Process"},
      {"thisConnection", "This connection"},
      {"specificity", "Specificity"},
      {"showRule", "Show rule"},
      {"block", "Block..."},
      {"allow", "Allow..."},
      {"newRule", "New Rule from Connection..."},
      {"decision", "Decision"},
      {"inbound", "Inbound"},
      {"outbound", "Outbound"},
  };
  return map;
}

}  // namespace corvane
