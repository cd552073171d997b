// The Composer model's costs that a user waits on: preparing a request with 100 headers and a
// 1 MiB JSON body (under 2 ms), importing a Postman collection of 5,000 requests (under 200 ms),
// and writing a request with a 1 MiB body as each language's code (under 10 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "corvane/app/inspector/composer/CodeExport.hpp"
#include "corvane/app/inspector/composer/PostmanImport.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {
namespace {

std::string megabyteOfJSON() {
  std::string text = "{\"items\":[";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    if (i > 0) text += ',';
    text +=
        "{\"id\":" + std::to_string(i) + ",\"name\":\"item \\\"" + std::to_string(i) + "\\\" {{tag}}\",\"ok\":true}";
  }
  return text + "]}";
}

ComposerRequest largeRequest() {
  ComposerRequest request;
  request.method = "post";
  request.url = "{{baseUrl}}/v1/items?draft=1";
  for (int i = 0; i < 100; ++i) {
    request.headers.push_back(
        {Uuid::random(), "X-Header-" + std::to_string(i), "value {{tag}} " + std::to_string(i), true});
  }
  request.params = {{Uuid::random(), "q", "a b&c", true}};
  request.auth.kind = ComposerAuthKind::bearer;
  request.body.kind = ComposerBodyKind::json;
  request.body.text = megabyteOfJSON();
  return request;
}

void BM_PrepareHundredHeadersAndOneMiBJSON(benchmark::State& state) {
  const ComposerRequest request = largeRequest();
  const VariableResolver variables{{{{"baseUrl", "https://api.example.com"}, {"tag", "t"}}}, nullptr};
  const FixedSecrets secrets(FixedSecrets::Table{{request.auth.secretRef, "token"}});
  for (auto _ : state) {
    auto prepared = PreparedRequest::prepare(request, variables, secrets, true);
    benchmark::DoNotOptimize(prepared);
  }
}
BENCHMARK(BM_PrepareHundredHeadersAndOneMiBJSON)->Unit(benchmark::kMillisecond);

std::string postmanCollection(int requests) {
  json::Value items = json::Value::array();
  for (int folder = 0; folder < requests / 100; ++folder) {
    json::Value children = json::Value::array();
    for (int i = 0; i < 100; ++i) {
      children.push_back({{"name", "Request " + std::to_string(i)},
                          {"request",
                           {{"method", "POST"},
                            {"header", json::Value::array({{{"key", "Content-Type"}, {"value", "application/json"}},
                                                           {{"key", "X-Trace"}, {"value", "{{trace}}"}}})},
                            {"url", {{"raw", "{{baseUrl}}/items/" + std::to_string(i) + "?page=1&sort=name"}}},
                            {"body", {{"mode", "raw"}, {"raw", "{\"id\": " + std::to_string(i) + "}"}}}}}});
    }
    items.push_back({{"name", "Folder " + std::to_string(folder)}, {"item", children}});
  }
  json::Value document = {
      {"info", {{"name", "Large"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
      {"item", items},
      {"auth", {{"type", "bearer"}, {"bearer", json::Value::array({{{"key", "token"}, {"value", "secret"}}})}}}};
  return json::write(document);
}

void BM_ImportPostmanCollectionOf5000Requests(benchmark::State& state) {
  const std::string text = postmanCollection(5000);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  for (auto _ : state) {
    auto result = PostmanImport::parse(bytes);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ImportPostmanCollectionOf5000Requests)->Unit(benchmark::kMillisecond);

void BM_RenderOneMiBBody(benchmark::State& state) {
  const auto language = static_cast<CodeExport::Language>(state.range(0));
  ComposerRequest request = largeRequest();
  request.headers.resize(10);
  const FixedSecrets placeholder(std::map<std::string, std::string, std::less<>>{
      {request.auth.secretRef, std::string(CodeExport::secretPlaceholder)}});
  const auto prepared = PreparedRequest::prepare(request, VariableResolver{}, placeholder, false);
  const CodeExport::Input input{*prepared, "TOKEN"};
  state.SetLabel(std::string(CodeExport::rawValue(language)));
  for (auto _ : state) {
    std::string code = CodeExport::render(input, language, true);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_RenderOneMiBBody)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
