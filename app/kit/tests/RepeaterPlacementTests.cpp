// No Repeater straight inside a Qt Quick layout. Qt 6.4's layout engine can read a delegate the
// Repeater has just freed when the layout rearranges while the Repeater rebuilds (its model
// replaced), which crashes the program. Repeated items belong in a plain positioner (Column, Row,
// Flow, Grid). This reads every QML file of the application and names each Repeater whose parent
// is a RowLayout, ColumnLayout or GridLayout, or one of our containers whose default property
// hands its children to such a layout (or to another such container).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The text with its comments and string literals blanked (newlines kept, so lines still count).
std::string codeOnly(const std::string& text) {
  std::string out = text;
  const std::size_t n = text.size();
  std::size_t i = 0;
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < n; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  while (i < n) {
    if (text.compare(i, 2, "//") == 0) {
      const std::size_t end = std::min(text.find('\n', i), n);
      blank(i, end);
      i = end;
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t end = close == std::string::npos ? n : close + 2;
      blank(i, end);
      i = end;
    } else if (text[i] == '"' || text[i] == '\'' || text[i] == '`') {
      const char quote = text[i];
      std::size_t k = i + 1;
      while (k < n && text[k] != quote) k += text[k] == '\\' ? 2 : 1;
      blank(i + 1, k);
      i = k + 1;
    } else {
      ++i;
    }
  }
  return out;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; }

struct Element {
  std::string type;  // the last part of a qualified name: Kit.RowsPlate is RowsPlate
  int line = 0;
  bool propertyValue = false;  // `delegate: Rectangle {`, not a child of its parent
  int parent = -1;             // index of the enclosing element; -1 at the root or inside a script block
};

struct Parsed {
  std::vector<Element> elements;
  std::map<std::string, std::string> idTypes;  // id -> the type of the element that declares it
  std::string defaultAliasTarget;              // `default property alias x: target.data`
};

std::string wordAt(const std::string& code, std::size_t from) {
  std::size_t end = from;
  while (end < code.size() && isNameChar(code[end])) ++end;
  return code.substr(from, end - from);
}

std::size_t skipSpace(const std::string& code, std::size_t at) {
  while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])) != 0) ++at;
  return at;
}

// The object tree of one QML file, by its braces: `Name {` with a capitalised name opens an
// element; any other brace opens a script block or an object literal.
Parsed parse(const std::string& text) {
  const std::string code = codeOnly(text);
  Parsed parsed;
  struct Open {
    int element;  // -1 for a script block
  };
  std::vector<Open> stack;
  int line = 1;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\n') {
      ++line;
    } else if (c == '}') {
      if (!stack.empty()) stack.pop_back();
    } else if (c == '{') {
      std::size_t end = i;
      while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1])) != 0) --end;
      std::size_t begin = end;
      while (begin > 0 && isNameChar(code[begin - 1])) --begin;
      const std::string name = code.substr(begin, end - begin);
      const std::string last = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
      if (last.empty() || std::isupper(static_cast<unsigned char>(last[0])) == 0) {
        stack.push_back({-1});
        continue;
      }
      std::size_t before = begin;
      while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1])) != 0) --before;
      Element element;
      element.type = last;
      element.line = line;
      element.propertyValue = before > 0 && code[before - 1] == ':';
      element.parent = stack.empty() ? -1 : stack.back().element;
      parsed.elements.push_back(element);
      stack.push_back({static_cast<int>(parsed.elements.size()) - 1});
    } else if (isNameChar(c) && (i == 0 || !isNameChar(code[i - 1]))) {
      const std::string word = wordAt(code, i);
      std::size_t next = skipSpace(code, i + word.size());
      if (word == "id" && next < code.size() && code[next] == ':' && !stack.empty() && stack.back().element >= 0) {
        parsed.idTypes[wordAt(code, skipSpace(code, next + 1))] = parsed.elements[stack.back().element].type;
      } else if (word == "default") {
        // default property alias <name>: <target>.data (or .children)
        std::vector<std::string> words;
        std::size_t at = next;
        for (int k = 0; k < 3 && at < code.size(); ++k) {
          words.push_back(wordAt(code, at));
          at = skipSpace(code, at + words.back().size());
        }
        if (words.size() == 3 && words[0] == "property" && words[1] == "alias" && at < code.size() && code[at] == ':') {
          const std::string target = wordAt(code, skipSpace(code, at + 1));
          const std::size_t dot = target.find('.');
          const std::string member = dot == std::string::npos ? "" : target.substr(dot + 1);
          if (member == "data" || member == "children") parsed.defaultAliasTarget = target.substr(0, dot);
        }
      }
      i += word.size() - 1;
    }
  }
  return parsed;
}

bool isLayout(const std::string& type) { return type == "RowLayout" || type == "ColumnLayout" || type == "GridLayout"; }

// Each QML file's type name (its file name without .qml) to its text; the findings, each
// "<file>:<line>: ...", for the Repeaters straight inside a layout or a laying-out container.
std::vector<std::string> repeatersInLayouts(const std::map<std::string, std::string>& files) {
  std::map<std::string, Parsed> parsed;
  for (const auto& [file, text] : files) parsed.emplace(file, parse(text));
  const auto typeOf = [](const std::string& file) { return std::filesystem::path(file).stem().string(); };

  // Containers whose children go into a layout, through any number of such containers.
  std::set<std::string> containers;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [file, p] : parsed) {
      if (p.defaultAliasTarget.empty() || containers.contains(typeOf(file))) continue;
      const auto found = p.idTypes.find(p.defaultAliasTarget);
      if (found == p.idTypes.end()) continue;
      if (isLayout(found->second) || containers.contains(found->second)) {
        containers.insert(typeOf(file));
        grew = true;
      }
    }
  }

  std::vector<std::string> findings;
  for (const auto& [file, p] : parsed) {
    for (const Element& element : p.elements) {
      if (element.type != "Repeater" || element.propertyValue || element.parent < 0) continue;
      const std::string& parent = p.elements[static_cast<std::size_t>(element.parent)].type;
      if (isLayout(parent))
        findings.push_back(file + ":" + std::to_string(element.line) + ": a Repeater straight inside a " + parent);
      else if (containers.contains(parent))
        findings.push_back(file + ":" + std::to_string(element.line) + ": a Repeater straight inside " + parent +
                           ", which lays its children out in a layout");
    }
  }
  return findings;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(RepeaterPlacement, NoRepeaterOfTheApplicationSitsStraightInALayout) {
  // CORVANE_TEST_DATA_DIR is app/kit/tests/data: the application's sources are three folders up.
  const std::filesystem::path app =
      std::filesystem::path(CORVANE_TEST_DATA_DIR).parent_path().parent_path().parent_path();
  ASSERT_TRUE(std::filesystem::is_directory(app / "kit" / "qml")) << app;
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".qml") continue;
    if (entry.path().parent_path().filename() != "qml") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    files.emplace("app/" + std::filesystem::relative(entry.path(), app).generic_string(), text.str());
  }
  // The kit alone holds well over a handful; an empty walk would prove nothing.
  ASSERT_GT(files.size(), 50u);
  const std::vector<std::string> findings = repeatersInLayouts(files);
  EXPECT_TRUE(findings.empty()) << "Put these Repeaters in a Column, Row, Flow or Grid:\n" << join(findings);
}

TEST(RepeaterPlacement, TheCheckNamesExactlyTheRepeatersALayoutHolds) {
  const std::map<std::string, std::string> files = {
      {"a/qml/Plate.qml",  // a container: its children go into a ColumnLayout
       "import QtQuick\nItem {\n  default property alias content: rows.data\n"
       "  ColumnLayout { id: rows }\n}\n"},
      {"a/qml/Outer.qml",  // a container through another container
       "Item {\n  default property alias cells: inner.children\n  Plate { id: inner }\n}\n"},
      {"a/qml/Plain.qml",  // its children go into a Column: not a container
       "Item {\n  default property alias content: col.data\n  Column { id: col }\n}\n"},
      {"a/qml/View.qml",
       "Item {\n"
       "  ColumnLayout {\n"
       "    Repeater { model: 3 }\n"  // line 3: found
       "    Column { Repeater { model: 2 } }\n"
       "    Item { Repeater { } }\n"
       "    Layouts.RowLayout { Repeater {} }\n"  // line 6: found, qualified name
       "    // Repeater {\n"
       "    Text { text: \"Repeater {\" }\n"
       "    onWidthChanged: { if (width > 0) { Repeater; } }\n"
       "    ListView { delegate: Repeater { } }\n"
       "  }\n"
       "  Plate { Repeater {} }\n"          // line 12: found
       "  Outer {\n    Repeater {}\n  }\n"  // line 14: found
       "  Plain { Repeater {} }\n"
       "  GridLayout { Flow { Repeater {} } }\n"
       "  /* ColumnLayout { Repeater {} } */\n"
       "}\n"},
  };
  const std::vector<std::string> expected = {
      "a/qml/View.qml:3: a Repeater straight inside a ColumnLayout",
      "a/qml/View.qml:6: a Repeater straight inside a RowLayout",
      "a/qml/View.qml:12: a Repeater straight inside Plate, which lays its children out in a layout",
      "a/qml/View.qml:14: a Repeater straight inside Outer, which lays its children out in a layout",
  };
  EXPECT_EQ(join(repeatersInLayouts(files)), join(expected));
}

}  // namespace
}  // namespace corvane
