// Code export: each language's literals and renderers by table, and the exported curl, Python and
// JavaScript run for real against a recording server on loopback (as the user would, the secret
// only in the variable the note names), which must receive what preparation says; every Go output
// must pass go vet. Hostile texts (a URL with brackets, quotes in headers, a file path holding
// quotes, ";" and "$(touch canary)") arrive as written and nothing they hold ever runs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/CodeExport.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using CodeExport::Language;

TEST(CodeExportLiterals, EachLanguageEscapesItsOwnWay) {
  const std::string text = "a\"b\\c\td\ne\rf\x1b\x7fg\xE2\x80\xA8h\xC3\xA9";
  EXPECT_EQ(CodeExport::literal(text, Language::javascript),
            "\"a\\\"b\\\\c\\td\\ne\\rf\\u001b\\u007fg\\u2028h\xC3\xA9\"");
  EXPECT_EQ(CodeExport::literal(text, Language::python), "\"a\\\"b\\\\c\\td\\ne\\rf\\x1b\\x7fg\xE2\x80\xA8h\xC3\xA9\"");
  EXPECT_EQ(CodeExport::literal(text, Language::go), CodeExport::literal(text, Language::python));
  EXPECT_EQ(CodeExport::literal(text, Language::swift),
            "\"a\\\"b\\\\c\\td\\ne\\rf\\u{1b}\\u{7f}g\xE2\x80\xA8h\xC3\xA9\"");
  EXPECT_EQ(CodeExport::literal(std::string("\0", 1), Language::swift), "\"\\0\"");
  EXPECT_EQ(CodeExport::literal(std::string("\0", 1), Language::javascript), "\"\\u0000\"");
  EXPECT_EQ(CodeExport::literal(std::string("\0", 1), Language::go), "\"\\x00\"");
  EXPECT_EQ(CodeExport::literal("it's $(x) `y`", Language::curl), "'it'\\''s $(x) `y`'");
  EXPECT_EQ(CodeExport::literal("two\nlines", Language::curl), "'two\nlines'");
  EXPECT_EQ(CodeExport::literal("q'\\", Language::curl), "'q'\\''\\'");
}

TEST(CodeExportLiterals, EnvironmentReadsNotesAndLanguageNames) {
  EXPECT_EQ(CodeExport::environmentRead("TOKEN", Language::curl), "\"$TOKEN\"");
  EXPECT_EQ(CodeExport::environmentRead("TOKEN", Language::javascript), "process.env.TOKEN");
  EXPECT_EQ(CodeExport::environmentRead("TOKEN", Language::python), "os.environ[\"TOKEN\"]");
  EXPECT_EQ(CodeExport::environmentRead("TOKEN", Language::swift),
            "(ProcessInfo.processInfo.environment[\"TOKEN\"] ?? \"\")");
  EXPECT_EQ(CodeExport::environmentRead("TOKEN", Language::go), "os.Getenv(\"TOKEN\")");
  EXPECT_EQ(CodeExport::secretNote("TOKEN", Language::curl),
            "The secret is not in this code. Set TOKEN in the environment; the code reads $TOKEN.");
  EXPECT_EQ(CodeExport::secretNote("API_KEY", Language::swift),
            "The secret is not in this code. Set API_KEY in the environment; the code reads "
            "ProcessInfo.processInfo.environment[\"API_KEY\"].");
  EXPECT_EQ(CodeExport::keptVariable("baseUrl"), "{{baseUrl}}");
  EXPECT_EQ(CodeExport::languageNamed("go"), Language::go);
  EXPECT_EQ(CodeExport::languageNamed("Curl"), std::nullopt);
  EXPECT_EQ(CodeExport::languageNamed("js"), std::nullopt);
  EXPECT_EQ(CodeExport::allLanguages().size(), 5u);
}

PreparedRequest prepared(std::string method, std::string url, std::vector<HTTPHeader> headers = {},
                         std::optional<std::string> body = std::nullopt,
                         ComposerBodyKind kind = ComposerBodyKind::none) {
  PreparedRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(headers);
  if (body) r.body = std::vector<std::uint8_t>(body->begin(), body->end());
  r.bodyKind = kind;
  return r;
}

const std::string secret(CodeExport::secretPlaceholder);
const std::string basic(CodeExport::basicAuthMarker);

TEST(CodeExportRenderers, CurlLines) {
  const auto curl = [](const PreparedRequest& r, bool follow = false, std::optional<std::string> variable = {}) {
    return CodeExport::render({r, std::move(variable)}, Language::curl, follow);
  };
  EXPECT_EQ(curl(prepared("GET", "https://x/a")), "curl 'https://x/a'");
  EXPECT_EQ(curl(prepared("HEAD", "https://x/a"), true), "curl --head -L 'https://x/a'");
  EXPECT_EQ(curl(prepared("POST", "https://x/a")), "curl -X 'POST' 'https://x/a'");
  EXPECT_EQ(curl(prepared("GET", "https://x/a[1]?q={{id}}")), "curl --globoff 'https://x/a[1]?q={{id}}'");
  EXPECT_EQ(curl(prepared("GET", "https://x/",
                          {{"Authorization", "Bearer " + secret},
                           {"Host", "x"},
                           {"content-LENGTH", "3"},
                           {"Connection", "close"},
                           {"X-Key", secret},
                           {"X-Q", "it's"}}),
                 false, "TOKEN"),
            "curl 'https://x/' \\\n  -H 'Authorization: Bearer '\"$TOKEN\" \\\n  -H 'X-Key: '\"$TOKEN\" \\\n  -H "
            "'X-Q: it'\\''s'");
  EXPECT_EQ(curl(prepared("GET", "https://x/", {{"Authorization", basic + "ada"}})),
            "curl 'https://x/' \\\n  -u 'ada:'\"$SECRET\"");
  EXPECT_EQ(curl(prepared("GET", "https://x/", {{"X", secret}}), false, "$(touch canary)"),
            "curl 'https://x/' \\\n  -H 'X: '\"$SECRET\"");
  // A line break would start another header on the wire: the command shows it as an escape.
  EXPECT_EQ(curl(prepared("GET", "https://x/", {{"X-Trace", "a\r\nInjected: 'x' \\"}})),
            "curl 'https://x/' \\\n  -H $'X-Trace: a\\r\\nInjected: \\'x\\' \\\\'");
  EXPECT_EQ(curl(prepared("GET\n", "https://x/")), "curl -X $'GET\\n' 'https://x/'");
  EXPECT_EQ(curl(prepared("POST", "https://x/", {}, std::string("a\0b", 3), ComposerBodyKind::raw)),
            "curl -X 'POST' 'https://x/' \\\n  --data-binary @body.bin");
  EXPECT_EQ(curl(prepared("POST", "https://x/", {}, "", ComposerBodyKind::json)), "curl -X 'POST' 'https://x/'");
  PreparedRequest parts = prepared("POST", "https://x/", {{"Content-Type", "multipart/form-data; boundary=B"}});
  parts.bodyKind = ComposerBodyKind::multipart;
  parts.parts = {{"f", "", "/tmp/a b;c,d\"e\".txt", "text/plain"},
                 {"g", "", "/tmp/plain.png", std::nullopt},
                 {"note", "it's", std::nullopt, "text/x"}};
  EXPECT_EQ(curl(parts),
            "curl -X 'POST' 'https://x/' \\\n  -F 'f=@\"/tmp/a b;c,d\\\"e\\\".txt\";type=text/plain' \\\n  -F "
            "'g=@/tmp/plain.png' \\\n  --form-string 'note=it'\\''s'");
}

TEST(CodeExportRenderers, PythonJavaScriptSwiftAndGoShapes) {
  const PreparedRequest r = prepared(
      "PUT", "https://x/p", {{"Authorization", basic + "ada"}, {"X-A", "1"}, {"Content-Type", "application/json"}},
      "{\"a\":1}", ComposerBodyKind::json);
  const CodeExport::Input input{r, "PASSWORD"};
  EXPECT_EQ(CodeExport::render(input, Language::python, false),
            "import base64\nimport os\nimport requests\n\nresponse = requests.request(\n    \"PUT\",\n    "
            "\"https://x/p\",\n    headers={\n        \"Authorization\": \"Basic \" + base64.b64encode((\"ada:\" + "
            "os.environ[\"PASSWORD\"]).encode()).decode(),\n        \"X-A\": \"1\",\n        \"Content-Type\": "
            "\"application/json\",\n    },\n    data=\"{\\\"a\\\":1}\".encode(\"utf-8\"),\n    "
            "allow_redirects=False,\n    timeout=30,\n)\nprint(response.status_code)\nprint(response.text)");
  EXPECT_EQ(CodeExport::render(input, Language::javascript, true),
            "const response = await fetch(\"https://x/p\", {\n  method: \"PUT\",\n  headers: {\n    "
            "\"Authorization\": \"Basic \" + btoa(\"ada:\" + process.env.PASSWORD),\n    \"X-A\": \"1\",\n    "
            "\"Content-Type\": \"application/json\",\n  },\n  body: \"{\\\"a\\\":1}\",\n});\n"
            "console.log(response.status);\nconsole.log(await response.text());");
  const std::string swift = CodeExport::render(input, Language::swift, true);
  EXPECT_EQ(swift, CodeExport::render(input, Language::swift, false));
  EXPECT_NE(swift.find("request.addValue(\"Basic \" + Data((\"ada:\" + (ProcessInfo.processInfo.environment["
                       "\"PASSWORD\"] ?? \"\")).utf8).base64EncodedString(), forHTTPHeaderField: \"Authorization\")"),
            std::string::npos);
  EXPECT_NE(swift.find("request.httpBody = Data(\"{\\\"a\\\":1}\".utf8)"), std::string::npos);
  const std::string go = CodeExport::render(input, Language::go, false);
  EXPECT_NE(go.find("import (\n\t\"encoding/base64\"\n\t\"fmt\"\n\t\"io\"\n\t\"net/http\"\n\t\"os\"\n\t\"strings\"\n)"),
            std::string::npos)
      << go;
  EXPECT_NE(go.find("CheckRedirect"), std::string::npos);
  EXPECT_EQ(CodeExport::render({r, std::nullopt}, Language::python, true).find("PASSWORD"), std::string::npos);

  EXPECT_EQ(CodeExport::fixShortDeclarations({"\tfile, err := a", "\tpart, err := b", "\tfile, err := c",
                                              "\tpart, err := d", "\t_, err := e", "\tdata, _ := f", "x"}),
            (std::vector<std::string>{"\tfile, err := a", "\tpart, err := b", "\tfile, err = c", "\tpart, err = d",
                                      "\t_, err = e", "\tdata, _ := f", "x"}));
  PreparedRequest swiftParts = prepared("POST", "https://x/");
  swiftParts.bodyKind = ComposerBodyKind::multipart;
  swiftParts.parts = {{"f", "", "/tmp/a.bin", std::nullopt}};
  EXPECT_NE(CodeExport::render({swiftParts, {}}, Language::swift, true).find("Content-Type: application/octet-stream"),
            std::string::npos);
}

TEST(CodeExportInputs, TheSheetsSwitchesDecideWhatStandsForVariablesAndTheSecret) {
  ComposerRequest draft;
  draft.url = "{{baseUrl}}/users/{{ id }}";
  draft.headers = {{Uuid::random(), "X-Env", "{{env}}", true}};
  const VariableResolver variables{{{{"baseUrl", "https://api.example.com"}, {"id", "7"}, {"env", "prod"}}}, nullptr};
  struct Case {
    ComposerAuthKind kind;
    bool keep, include;
    std::string url;
    std::vector<HTTPHeader> headers;
    std::optional<std::string> variable;
  };
  const std::vector<Case> cases = {
      {ComposerAuthKind::bearer,
       false,
       false,
       "https://api.example.com/users/7",
       {{"X-Env", "prod"}, {"Authorization", "Bearer " + secret}},
       "TOKEN"},
      {ComposerAuthKind::basic,
       false,
       false,
       "https://api.example.com/users/7",
       {{"X-Env", "prod"}, {"Authorization", basic + "ada-prod"}},
       "PASSWORD"},
      {ComposerAuthKind::apiKey,
       false,
       false,
       "https://api.example.com/users/7",
       {{"X-Env", "prod"}, {"K", secret}},
       "API_KEY"},
      {ComposerAuthKind::bearer,
       true,
       false,
       "{{baseUrl}}/users/{{id}}",
       {{"X-Env", "{{env}}"}, {"Authorization", "Bearer {{token}}"}},
       std::nullopt},
      {ComposerAuthKind::apiKey,
       true,
       true,
       "{{baseUrl}}/users/{{id}}",
       {{"X-Env", "{{env}}"}, {"K", "{{apiKey}}"}},
       std::nullopt},
      {ComposerAuthKind::bearer,
       false,
       true,
       "https://api.example.com/users/7",
       {{"X-Env", "prod"}, {"Authorization", "Bearer real"}},
       std::nullopt},
      {ComposerAuthKind::none, false, false, "https://api.example.com/users/7", {{"X-Env", "prod"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.kind)) + (c.keep ? " kept" : "") + (c.include ? " included" : ""));
    ComposerRequest r = draft;
    r.auth.kind = c.kind;
    r.auth.username = "ada-{{env}}";
    r.auth.headerName = "K";
    const auto input = CodeExport::exportInput(
        r, variables, FixedSecrets(FixedSecrets::Table{{r.auth.secretRef, "real"}}), c.keep, c.include);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->request.url, c.url);
    EXPECT_EQ(input->request.headers, c.headers);
    EXPECT_EQ(input->secretVariable, c.variable);
  }
  ComposerRequest user = draft;
  user.auth.kind = ComposerAuthKind::bearer;
  user.headers.push_back({Uuid::random(), "Authorization", "Token mine", true});
  EXPECT_EQ(CodeExport::exportInput(user, variables, FixedSecrets{}, false, false)->secretVariable, std::nullopt)
      << "the user's own Authorization header holds no secret";
  ComposerRequest grpc = draft;
  grpc.kind = ComposerRequestKind::grpc;
  EXPECT_FALSE(CodeExport::exportInput(grpc, variables, FixedSecrets{}, false, false));
}

TEST(CodeExportInputs, KeptVariablesStandForThemselvesGeneratedOnesIncludedAndOnlyThePlaceholderIsMissing) {
  ComposerRequest draft;
  draft.url = "{{baseUrl}}/items?at={{$timestamp}}&id={{ $uuid }}&n={{ count }}";
  draft.headers = {{Uuid::random(), "X-Trace", "{{$randomInt}}-{{trace}}", true}};
  // Values the export must not write: the environment's and the generated ones.
  const VariableResolver variables{{{{"baseUrl", "https://api.example.com"}, {"count", "3"}}},
                                   &VariableResolver::dynamicValue};
  struct Case {
    ComposerAuthKind kind;
    std::vector<std::string> missing;
  };
  const Case cases[] = {{ComposerAuthKind::none, {}},
                        {ComposerAuthKind::bearer, {"token"}},
                        {ComposerAuthKind::basic, {"password"}},
                        {ComposerAuthKind::apiKey, {"apiKey"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.kind)));
    ComposerRequest r = draft;
    r.auth.kind = c.kind;
    r.auth.headerName = "X-Key";
    const auto input = CodeExport::exportInput(
        r, variables, FixedSecrets(FixedSecrets::Table{{r.auth.secretRef, "real"}}), true, false);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->request.url, "{{baseUrl}}/items?at={{$timestamp}}&id={{$uuid}}&n={{count}}");
    EXPECT_EQ(input->request.headers.front(), (HTTPHeader{"X-Trace", "{{$randomInt}}-{{trace}}"}));
    EXPECT_EQ(input->request.missing, c.missing) << "the request's own names are kept, not missing";
  }
  ComposerRequest token = draft;
  token.auth.kind = ComposerAuthKind::bearer;
  token.url = "{{token}}/x";
  EXPECT_TRUE(CodeExport::exportInput(token, variables, FixedSecrets{}, true, false)->request.missing.empty())
      << "a request that uses the placeholder's name itself keeps it";
}

TEST(CodeExportRenderers, BodyFormsAndWrittenHeaders) {
  using Kind = CodeExport::BodyForm::Kind;
  EXPECT_EQ(CodeExport::bodyForm(prepared("GET", "u")).kind, Kind::none);
  EXPECT_EQ(CodeExport::bodyForm(prepared("POST", "u", {}, "", ComposerBodyKind::raw)).kind, Kind::none);
  EXPECT_EQ(CodeExport::bodyForm(prepared("POST", "u", {}, "h\xC3\xA9", ComposerBodyKind::raw)).kind, Kind::text);
  EXPECT_EQ(CodeExport::bodyForm(prepared("POST", "u", {}, std::string("a\0", 2), ComposerBodyKind::raw)).kind,
            Kind::binary);
  EXPECT_EQ(CodeExport::bodyForm(prepared("POST", "u", {}, "\xff", ComposerBodyKind::raw)).kind, Kind::binary);
  PreparedRequest multipart = prepared("POST", "u", {{"Content-Type", "multipart/form-data"}, {"X", "1"}}, "bytes",
                                       ComposerBodyKind::multipart);
  EXPECT_EQ(CodeExport::bodyForm(multipart).kind, Kind::multipart);
  EXPECT_EQ(CodeExport::exportHeaders(multipart), (std::vector<HTTPHeader>{{"X", "1"}}));
  EXPECT_EQ(CodeExport::exportHeaders(prepared("POST", "u", {{"Content-Type", "application/json"}, {"HOST", "h"}})),
            (std::vector<HTTPHeader>{{"Content-Type", "application/json"}}));
}

// Runs a program in `folder` with only the given environment; gives its exit status and output.
std::pair<int, std::string> run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                const fs::path& folder) {
  const fs::path output = folder / ".output";
  const pid_t child = ::fork();
  if (child == 0) {
    ::chdir(folder.c_str());
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    env.push_back(nullptr);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(output);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Debian 12's node, as the owner of a Debian desktop runs the export: the nodejs package when it
// is Debian's own build (its versions carry "+dfsg"), else the copy scripts/bootstrap unpacks where
// another build (a newer node from elsewhere) holds the package's place.
struct DebianNode {
  std::string program;
  // The unpacked copy's library folder, for LD_LIBRARY_PATH; empty for the installed package.
  std::string libraries;
  std::string version;
  std::string problem;
};

constexpr const char* unpackedDebianNode = "/var/cache/corvane-tests/debian-nodejs";

DebianNode findDebianNode(const fs::path& work) {
  DebianNode node;
  const auto [queried, packageVersion] =
      run({"/usr/bin/dpkg-query", "-W", "-f=${Version}", "nodejs"}, {"PATH=/usr/bin:/bin"}, work);
  if (queried == 0 && packageVersion.find("+dfsg") != std::string::npos) {
    node.program = "/usr/bin/nodejs";
  } else {
    const fs::path unpacked = fs::path(unpackedDebianNode) / "usr/bin/node";
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(unpackedDebianNode) / "usr/lib", ignored)) {
      if (fs::exists(entry.path() / "libnode.so.108")) node.libraries = entry.path().string();
    }
    if (!fs::exists(unpacked) || node.libraries.empty()) {
      node.problem = "the nodejs package is not Debian's (" + packageVersion + ") and " + unpackedDebianNode +
                     " holds no unpacked copy of Debian's: run scripts/bootstrap";
      return node;
    }
    node.program = unpacked.string();
  }
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  if (!node.libraries.empty()) environment.push_back("LD_LIBRARY_PATH=" + node.libraries);
  const auto [status, version] = run({node.program, "--version"}, environment, work);
  node.version = version.substr(0, version.find_last_not_of("\n") + 1);
  if (status != 0) node.problem = node.program + " did not run: " + version;
  return node;
}

struct ExportCase {
  const char* why;
  ComposerRequest request;
  std::optional<std::string> secret;
  bool follow = true;
};

CodeExport::Input exportInput(const ComposerRequest& request) {
  const auto input = CodeExport::exportInput(request, VariableResolver{}, FixedSecrets{}, false, false);
  EXPECT_TRUE(input);
  return input.value_or(CodeExport::Input{});
}

class CodeExportRunTest : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  testing::RecordingHttpServer server;

  ComposerRequest base(std::string method, std::string path) {
    ComposerRequest r;
    r.method = std::move(method);
    r.url = server.base() + path;
    return r;
  }
  ComposerPair row(std::string name, std::string value) { return {Uuid::random(), name, value, true}; }

  std::vector<ExportCase> cases(const fs::path& hostileFile) {
    std::vector<ExportCase> out;
    ComposerRequest json = base("post", "/items/x?tag=a");
    json.params = {row("q", "a b&c")};
    json.headers = {row("X-Quote", "He said \"hi\", it's $(touch canary) `x`")};
    json.auth.kind = ComposerAuthKind::bearer;
    json.body.kind = ComposerBodyKind::json;
    json.body.text = "{\"name\": \"Ada \\\"L\\\"\", \"n\": [1, 2]}";
    out.push_back({"json with a bearer token", json, "t0k-'$(touch canary)'"});
    ComposerRequest form = base("PUT", "/form");
    form.auth.kind = ComposerAuthKind::apiKey;
    form.auth.headerName = "X-API-Key";
    form.body.kind = ComposerBodyKind::form;
    form.body.form = {row("a", "1 2"), row("b", "x&y=z")};
    out.push_back({"a form with an API key", form, "key-123"});
    ComposerRequest raw = base("PATCH", "/raw");
    raw.auth.kind = ComposerAuthKind::basic;
    raw.auth.username = "ada";
    raw.body.kind = ComposerBodyKind::raw;
    raw.body.text = "line 1\nline 'two' \"3\"\n";
    raw.body.rawContentType = "text/csv";
    out.push_back({"raw text with Basic credentials", raw, "pa:ss word"});
    ComposerRequest binary = base("POST", "/bin");
    binary.body.kind = ComposerBodyKind::raw;
    binary.body.text = std::string("\0\x01\x02 bin", 7);
    binary.body.rawContentType = "application/octet-stream";
    out.push_back({"a binary body", binary, std::nullopt});
    ComposerRequest multipart = base("POST", "/upload");
    multipart.body.kind = ComposerBodyKind::multipart;
    multipart.body.parts = {ComposerPart{Uuid::random(), "note", "it's \"quoted\"", std::nullopt, std::nullopt, true},
                            ComposerPart{Uuid::random(), "file", "", hostileFile.string(), "text/plain", true}};
    out.push_back({"multipart with a hostile file path", multipart, std::nullopt});
    out.push_back({"a redirect followed", base("GET", "/redirect"), std::nullopt, true});
    out.push_back({"a redirect not followed", base("GET", "/redirect"), std::nullopt, false});
    return out;
  }
};

std::string bodyText(const PreparedRequest& r) { return r.body ? std::string(r.body->begin(), r.body->end()) : ""; }

TEST_F(CodeExportRunTest, TheExportedCurlPythonAndJavaScriptSendWhatPreparationSays) {
  const fs::path folder = temp.path() / "dir with 'q' \"dq\" $(touch canary); x,y";
  fs::create_directories(folder);
  const fs::path hostileFile = folder / "my file $(touch canary).txt";
  writeFile(hostileFile, "file contents\n");
  const fs::path work = temp.path() / "work";
  fs::create_directories(work);

  const DebianNode node = findDebianNode(work);
  ASSERT_TRUE(node.problem.empty()) << node.problem;
  // Which node ran the export is part of what the test shows.
  std::cout << "The JavaScript export runs on " << node.program << " " << node.version << std::endl;
  RecordProperty("node", node.program + " " + node.version);
  EXPECT_TRUE(node.version.starts_with("v18.")) << "Debian 12's nodejs is 18, not " << node.version;

  struct Runner {
    Language language;
    std::string program;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
  };
  const std::vector<std::string> nodeEnvironment = node.libraries.empty()
                                                       ? std::vector<std::string>{}
                                                       : std::vector<std::string>{"LD_LIBRARY_PATH=" + node.libraries};
  const std::vector<Runner> runners = {
      {Language::curl, "export.sh", {"/bin/bash", "export.sh"}, {}},
      {Language::python, "export.py", {"/usr/bin/python3", "export.py"}, {}},
      {Language::javascript, "export.mjs", {node.program, "export.mjs"}, nodeEnvironment}};
  for (const ExportCase& c : cases(hostileFile)) {
    const CodeExport::Input input = exportInput(c.request);
    std::map<std::string, std::string, std::less<>> secrets;
    if (c.secret) secrets[c.request.auth.secretRef] = *c.secret;
    const auto sent = PreparedRequest::prepare(c.request, VariableResolver{}, FixedSecrets(secrets), true);
    ASSERT_TRUE(sent) << sent.error().description();
    for (const Runner& runner : runners) {
      SCOPED_TRACE(std::string(c.why) + " in " + std::string(CodeExport::rawValue(runner.language)));
      const std::size_t before = server.requests().size();
      const std::string code = CodeExport::render(input, runner.language, c.follow);
      if (c.secret) {
        EXPECT_EQ(code.find(*c.secret), std::string::npos) << "the secret is never in the code";
      }
      writeFile(work / runner.program, code + "\n");
      if (CodeExport::bodyForm(input.request).kind == CodeExport::BodyForm::Kind::binary) {
        writeFile(work / "body.bin", bodyText(*sent));
      }
      std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + work.string(), "LANG=C.UTF-8"};
      environment.insert(environment.end(), runner.environment.begin(), runner.environment.end());
      if (c.secret) environment.push_back(*input.secretVariable + "=" + *c.secret);
      const auto [status, output] = run(runner.argv, environment, work);
      ASSERT_EQ(status, 0) << code << "\n" << output;
      const auto received = server.requests();
      ASSERT_EQ(received.size() - before, c.follow && c.request.url.ends_with("/redirect") ? 2u : 1u) << code;
      const auto& got = received[before];
      EXPECT_EQ(got.method, sent->method);
      EXPECT_EQ(server.base() + got.target, sent->url);
      for (const HTTPHeader& header : sent->headers) {
        if (sent->bodyKind == ComposerBodyKind::multipart && header.isNamed("Content-Type")) continue;
        EXPECT_EQ(got.header(header.name), header.value) << header.name;
      }
      if (sent->bodyKind == ComposerBodyKind::multipart) {
        EXPECT_TRUE(got.header("Content-Type").starts_with("multipart/form-data; boundary="))
            << got.header("Content-Type");
        EXPECT_NE(got.body.find("\r\n\r\nit's \"quoted\"\r\n"), std::string::npos) << got.body;
        EXPECT_NE(got.body.find("file contents\n"), std::string::npos) << got.body;
        EXPECT_NE(got.body.find("name=\"file\""), std::string::npos) << got.body;
      } else {
        EXPECT_EQ(got.body, bodyText(*sent));
      }
      if (c.follow && c.request.url.ends_with("/redirect")) {
        EXPECT_EQ(received[before + 1].target, "/landed");
      }
      for (const fs::path& where : {work, temp.path(), folder}) {
        EXPECT_FALSE(fs::exists(where / "canary")) << "a captured text ran as a command in " << where;
      }
    }
  }
}

TEST_F(CodeExportRunTest, GoVetAcceptsEveryGoOutput) {
  const fs::path module = temp.path() / "module";
  fs::create_directories(module);
  writeFile(module / "go.mod", "module export.test\n\ngo 1.19\n");
  const fs::path hostileFile = temp.path() / "a \"b\" $(touch canary).txt";
  int index = 0;
  std::vector<ExportCase> all = cases(hostileFile);
  ComposerRequest twoFiles = base("POST", "/two");
  twoFiles.body.kind = ComposerBodyKind::multipart;
  twoFiles.body.parts = {ComposerPart{Uuid::random(), "a", "", "/tmp/a", std::nullopt, true},
                         ComposerPart{Uuid::random(), "b", "", "/tmp/b", std::nullopt, true},
                         ComposerPart{Uuid::random(), "c", "text\x1b", std::nullopt, std::nullopt, true}};
  all.push_back({"two file parts", twoFiles, std::nullopt});
  for (const ExportCase& c : all) {
    for (const bool follow : {true, false}) {
      const fs::path package = module / ("case" + std::to_string(index++));
      fs::create_directories(package);
      writeFile(package / "main.go", CodeExport::render(exportInput(c.request), Language::go, follow) + "\n");
    }
  }
  const fs::path home = temp.path() / "home";
  fs::create_directories(home);
  const auto [status, output] =
      run({"/usr/bin/go", "vet", "./..."},
          {"PATH=/usr/bin:/bin", "HOME=" + home.string(), "GOCACHE=" + (home / "cache").string(),
           "GOPATH=" + (home / "go").string(), "GOPROXY=off", "GOFLAGS=-mod=mod", "GOTOOLCHAIN=local", "CGO_ENABLED=0"},
          module);
  EXPECT_EQ(status, 0) << output;
  EXPECT_FALSE(fs::exists(module / "canary"));
}

}  // namespace
}  // namespace corvane
