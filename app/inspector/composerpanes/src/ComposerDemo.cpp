#include "corvane/app/inspector/composerpanes/ComposerDemo.hpp"

#include <filesystem>
#include <string>

namespace corvane {
namespace {

ComposerPair pair(std::string name, std::string value) { return ComposerPair{Uuid::random(), name, value, true}; }

ComposerRequest request(std::string name, std::string method, std::string url) {
  ComposerRequest out;
  out.name = std::move(name);
  out.method = std::move(method);
  out.url = std::move(url);
  return out;
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

ComposerResponse jsonResponse(int status, std::string reason, std::string_view body, double total) {
  ComposerResponse response;
  response.status = status;
  response.reason = std::move(reason);
  response.headers = {{"cache-control", "no-store"},
                      {"content-type", "application/json; charset=utf-8"},
                      {"date", "Wed, 30 Dec 2026 09:41:05 GMT"},
                      {"server", "nginx/1.22.1"},
                      {"x-request-id", "4f1c2a9e-7b7d-4d0e-9a55-2f6c1e0b8d21"}};
  response.body = bytes(body);
  response.size = body.size();
  response.timing.total = total;
  response.timing.dns = 0.004;
  response.timing.connect = 0.011;
  response.timing.tls = 0.023;
  response.timing.wait = total - 0.046;
  response.timing.download = 0.008;
  response.timing.protocolName = "h2";
  return response;
}

PreparedRequest prepared(std::string method, std::string url, std::vector<HTTPHeader> headers,
                         std::optional<std::string_view> body = std::nullopt) {
  PreparedRequest out;
  out.method = std::move(method);
  out.url = std::move(url);
  out.headers = std::move(headers);
  if (body) out.body = bytes(*body);
  return out;
}

}  // namespace

ComposerRunOutcome composerDemoListOutcome(Date) {
  ComposerRunOutcome outcome;
  outcome.prepared =
      prepared("GET", "https://staging.api.example.dev/v1/users?page=1&limit=3",
               {{"Accept", "application/json"}, {"Authorization", "Bearer \u2022\u2022\u2022\u2022\u2022\u2022"}});
  outcome.response = jsonResponse(200, "OK",
                                  R"({"page":1,"total":42,"users":[)"
                                  R"({"id":7,"name":"Ada Lovelace","email":"ada@example.dev","admin":true},)"
                                  R"({"id":8,"name":"Grace Hopper","email":"grace@example.dev","admin":false},)"
                                  R"({"id":9,"name":"Linus Torvalds","email":"linus@example.dev","admin":null}]})",
                                  0.142);
  outcome.response->finalURL = "https://staging.api.example.dev/v1/users?page=1&limit=3";
  outcome.checks = {
      {"status == 200", true, "200"}, {"body.users exists", true, std::nullopt}, {"time < 100 ms", false, "142 ms"}};
  outcome.saved = {pair("firstUserId", "7")};
  return outcome;
}

void fillComposerDemo(ComposerStore& store, Date now) {
  if (std::filesystem::exists(store.storage().path(ComposerStorage::File::collections))) return;
  store.loadIfNeeded();

  // Environments: the defaults, staging active with its token.
  for (ComposerEnvironment environment : store.environments()) {
    if (environment.name == "staging") {
      environment.variables.push_back(pair("apiVersion", "v1"));
      store.updateEnvironment(environment);
      store.setEnvironmentID(environment.id);
    }
  }

  ComposerCollection users = store.collections().front();
  users.name = "Users API";
  users.variables = {pair("limit", "3")};
  ComposerRequest list = request("List users", "GET", "{{baseUrl}}/{{apiVersion}}/users?page=1&limit={{limit}}");
  list.auth.kind = ComposerAuthKind::bearer;
  list.headers = {pair("Accept", "application/json")};
  list.checks = {{Uuid::random(), "status", ComposerCheckOperator::equals, "200", true},
                 {Uuid::random(), "body.users", ComposerCheckOperator::exists, "", true},
                 {Uuid::random(), "time", ComposerCheckOperator::less, "100", true}};
  ComposerRequest create = request("Create user", "POST", "{{baseUrl}}/{{apiVersion}}/users");
  create.body.kind = ComposerBodyKind::json;
  create.body.text = "{\n  \"name\": \"Katherine Johnson\",\n  \"email\": \"katherine@example.dev\"\n}";
  ComposerFolder admin;
  admin.name = "Admin";
  admin.requests = {request("Remove user", "DELETE", "{{baseUrl}}/{{apiVersion}}/users/{{firstUserId}}"),
                    request("Promote user", "PATCH", "{{baseUrl}}/{{apiVersion}}/users/{{firstUserId}}/role")};
  ComposerFolder auth;
  auth.name = "Sign-in";
  ComposerRequest login = request("Log in", "POST", "{{baseUrl}}/auth/login");
  login.body.kind = ComposerBodyKind::json;
  login.body.text = "{\"user\": \"demo\", \"password\": \"{{password}}\"}";
  auth.requests = {login};
  users.folders = {admin, auth};
  users.requests = {list, create};
  store.updateCollection(users);

  store.newCollection("Realtime");
  ComposerCollection realtime = store.collections().back();
  ComposerRequest chat = request("Chat room", "GET", "wss://chat.example.dev/rooms/{{room}}");
  chat.kind = ComposerRequestKind::websocket;
  ComposerRequest feed = request("Order feed", "GET", "{{baseUrl}}/{{apiVersion}}/orders/stream");
  ComposerRequest graph = request("Viewer", "POST", "{{baseUrl}}/graphql");
  graph.kind = ComposerRequestKind::graphql;
  realtime.requests = {chat, feed, graph};
  realtime.variables = {pair("room", "lobby")};
  store.updateCollection(realtime);

  store.mergeSaved({pair("authToken", "eyJhbGciOiJIUzI1NiJ9.demo"), pair("firstUserId", "7")});

  // The history, oldest first so the newest ends on top.
  ComposerRunOutcome refused;
  refused.prepared = prepared("GET", "http://localhost:8080/health", {});
  refused.error = "Could not connect to the server: Connection refused";
  store.addHistory(request("Health", "GET", "http://localhost:8080/health"), refused, std::nullopt);

  ComposerRunOutcome missing;
  missing.prepared = prepared("DELETE", "https://staging.api.example.dev/v1/users/99", {});
  missing.response = jsonResponse(404, "Not Found", R"({"error":"no user 99"})", 0.061);
  missing.response->finalURL = "https://staging.api.example.dev/v1/users/99";
  missing.checks = {{"status == 204", false, "404"}};
  store.addHistory(admin.requests[0], missing, std::nullopt);

  ComposerRunOutcome stream;
  stream.prepared =
      prepared("GET", "https://staging.api.example.dev/v1/orders/stream", {{"Accept", "text/event-stream"}});
  stream.response = jsonResponse(200, "OK", "", 2.4);
  stream.response->headers[1].value = "text/event-stream";
  stream.response->isStream = true;
  stream.response->finalURL = "https://staging.api.example.dev/v1/orders/stream";
  const char* orders[] = {R"({"order":1041,"state":"paid"})", R"({"order":1042,"state":"packed"})",
                          R"({"order":1041,"state":"shipped"})"};
  std::string body;
  for (int i = 0; i < 3; ++i) {
    StreamEvent event;
    event.received = now - 2.0 + i * 0.7;
    event.event = "order";
    event.data = orders[i];
    event.eventID = std::to_string(1041 + i);
    stream.response->events.push_back(event);
    body += "event: order\ndata: " + event.data + "\n\n";
  }
  stream.response->body = bytes(body);
  stream.response->size = body.size();
  store.addHistory(feed, stream, std::nullopt);

  ComposerRunOutcome created;
  created.prepared = prepared("POST", "https://staging.api.example.dev/v1/users",
                              {{"Content-Type", "application/json"}}, create.body.text);
  created.response = jsonResponse(201, "Created", R"({"id":43,"name":"Katherine Johnson"})", 0.093);
  created.response->finalURL = "https://staging.api.example.dev/v1/users";
  created.checks = {{"status == 201", true, "201"}};
  created.saved = {pair("newUserId", "43")};
  store.addHistory(create, created, std::nullopt);

  store.addHistory(list, composerDemoListOutcome(now), std::nullopt);
  store.openRequest(list.id);
}

}  // namespace corvane
