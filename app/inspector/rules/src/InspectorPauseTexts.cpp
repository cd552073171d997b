#include "corvane/app/inspector/rules/InspectorPauseTexts.hpp"

namespace corvane {

QVariantMap InspectorPauseTexts::texts() {
  static const QVariantMap map = {
      {"ok", "OK"},
      {"method", "Method"},
      {"methodPrompt", "GET"},
      {"chooseMethod", "Choose method"},
      {"url", "URL"},
      {"urlPrompt", "https://example.com/"},
      {"statusSent", "Status sent to the app"},
      {"headers", "Headers"},
      {"name", "Name"},
      {"value", "Value"},
      {"addHeader", "Add header"},
      {"body", "Body"},
      {"statusCode", "Status code"},
      {"alsoPauseResponse", "Also pause the response"},
      {"saveAsRewriteRule", "Save these edits as a rewrite rule"},
      {"abort", "Abort"},
      {"abortHelp", "Close the app's connection"},
      {"continueUnchanged", "Continue unchanged"},
      {"execute", "Execute"},
      {"executeHelp", "Do what is chosen on the right (Ctrl+Return)"},
  };
  return map;
}

}  // namespace corvane
