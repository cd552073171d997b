// Postman v2.1 import on a collection shaped as Postman exports it (scripts, saved responses,
// protocol behaviour, nested folders, collection, folder and request auth in both forms,
// variables, every body mode, disabled rows, an API key in the query), and the document errors.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corvane/app/inspector/composer/PostmanImport.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return bytes(text.str());
}

using Rows = std::vector<std::tuple<std::string, std::string, bool>>;

Rows rows(const std::vector<ComposerPair>& pairs) {
  Rows out;
  for (const ComposerPair& p : pairs) out.emplace_back(p.name, p.value, p.enabled);
  return out;
}

const ComposerRequest& named(const std::vector<ComposerRequest>& requests, const std::string& name) {
  const auto found =
      std::find_if(requests.begin(), requests.end(), [&](const ComposerRequest& r) { return r.name == name; });
  if (found == requests.end()) throw std::runtime_error("no request " + name);
  return *found;
}

TEST(PostmanImportTest, TheDocumentMustBeAnObjectWithInfoAndItems) {
  const std::vector<std::pair<std::string, ComposerImportError>> cases = {
      {"[1, 2]", ComposerImportError::invalidJSON},
      {"{oops", ComposerImportError::invalidJSON},
      {"", ComposerImportError::invalidJSON},
      {R"({"item": []})", ComposerImportError::unknownFormat},
      {R"({"info": "x", "item": []})", ComposerImportError::unknownFormat},
      {R"({"info": {}, "item": [1]})", ComposerImportError::unknownFormat},
      {R"({"info": {}})", ComposerImportError::unknownFormat},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto result = PostmanImport::parse(bytes(text));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error);
  }
  const auto unnamed = PostmanImport::parse(bytes(R"({"info": {}, "item": [{"request": "https://x/"}]})"));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->collection.name, "Imported");
  EXPECT_EQ(unnamed->collection.requests.at(0).name, "Untitled");
}

TEST(PostmanImportTest, AnExportedCollectionBecomesFoldersRequestsAndSecretsApart) {
  const auto result = PostmanImport::parse(fixture("postman-shop.postman_collection.json"));
  ASSERT_TRUE(result);
  const ComposerCollection& c = result->collection;
  EXPECT_EQ(c.name, "Shop API");
  EXPECT_EQ(rows(c.variables), (Rows{{"baseUrl", "https://api.example.com", true}, {"retries", "3", true}}));

  // Nested folders flatten by path, each before its sub-folders; the empty ones are dropped.
  std::vector<std::string> folders;
  for (const ComposerFolder& f : c.folders) folders.push_back(f.name);
  EXPECT_EQ(folders, (std::vector<std::string>{"Users", "Users / Admin"}));
  const ComposerRequest& keys = c.folders[1].requests.at(0);
  EXPECT_EQ(keys.name, "List keys");
  EXPECT_EQ(keys.url, "{{baseUrl}}/admin/keys");
  EXPECT_EQ(rows(keys.params), (Rows{{"page", "3", true}, {"limit", "50", false}}));
  // The folder's API key reaches the request inside its sub-folder.
  EXPECT_EQ(keys.auth.kind, ComposerAuthKind::apiKey);
  EXPECT_EQ(keys.auth.headerName, "X-Users-Key");
  EXPECT_EQ(result->secrets.at(keys.auth.secretRef), "users-key-9");

  ASSERT_EQ(c.folders[0].requests.size(), 2u);
  const ComposerRequest& create = c.folders[0].requests[0];
  EXPECT_EQ(create.name, "Create user");
  EXPECT_EQ(create.method, "POST");
  EXPECT_EQ(create.body.kind, ComposerBodyKind::json);
  EXPECT_EQ(create.body.text, "{\n    \"name\": \"Ada\",\n    \"age\": 36\n}");
  EXPECT_EQ(create.auth.kind, ComposerAuthKind::basic);
  EXPECT_EQ(create.auth.username, "ada");
  EXPECT_EQ(result->secrets.at(create.auth.secretRef), "s3cret");
  // The JSON content type and every Authorization header go; a disabled row stays disabled.
  EXPECT_EQ(rows(create.headers), (Rows{{"X-Trace", "{{trace}}", false}}));

  const ComposerRequest& login = c.folders[0].requests[1];
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.url, "https://login.example.com/session");
  EXPECT_EQ(rows(login.params), (Rows{{"from", "app", true}}));
  EXPECT_EQ(login.body.kind, ComposerBodyKind::form);
  EXPECT_EQ(rows(login.body.form), (Rows{{"user", "ada", true}, {"remember", "true", true}, {"tries", "3", false}}));
  EXPECT_EQ(login.auth.kind, ComposerAuthKind::none);  // "noauth" beats the folder's key
  EXPECT_FALSE(result->secrets.contains(login.auth.secretRef));
  EXPECT_EQ(rows(login.headers), (Rows{{"Content-Type", "application/json; charset=utf-8", true}}));

  const ComposerRequest& upload = named(c.requests, "Upload avatar");
  EXPECT_EQ(upload.method, "PUT");
  EXPECT_EQ(upload.body.kind, ComposerBodyKind::multipart);
  ASSERT_EQ(upload.body.parts.size(), 5u);
  EXPECT_EQ(upload.body.parts[0].filePath, "/home/ada/Pictures/me.png");
  EXPECT_EQ(upload.body.parts[0].contentType, "image/png");
  EXPECT_EQ(upload.body.parts[1].filePath, "/tmp/a.txt");
  EXPECT_EQ(upload.body.parts[2].filePath, std::nullopt);
  EXPECT_EQ(upload.body.parts[2].value, "");
  EXPECT_EQ(upload.body.parts[3].value, "Me");
  EXPECT_FALSE(upload.body.parts[4].enabled);
  // The collection's bearer token, once per request that inherits it.
  EXPECT_EQ(upload.auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(result->secrets.at(upload.auth.secretRef), "{{collectionToken}}");

  const ComposerRequest& search = named(c.requests, "Search");
  EXPECT_EQ(search.url, "https://search.example.com/find");
  EXPECT_EQ(rows(search.params), (Rows{{"api_token", "q-key-1", true}}));  // the empty query array wins over raw
  EXPECT_EQ(search.auth.kind, ComposerAuthKind::none);
  EXPECT_FALSE(result->secrets.contains(search.auth.secretRef));

  const ComposerRequest& products = named(c.requests, "Products");
  EXPECT_EQ(products.kind, ComposerRequestKind::graphql);
  EXPECT_EQ(products.method, "POST");
  EXPECT_EQ(products.body.kind, ComposerBodyKind::graphql);
  EXPECT_EQ(products.body.graphQLQuery, "query { products { id } }");
  EXPECT_EQ(products.body.graphQLVariables, "{\"first\": 10}");

  const ComposerRequest& plain = named(c.requests, "Plain link");
  EXPECT_EQ(plain.url, "https://status.example.com/health");
  EXPECT_EQ(rows(plain.params), (Rows{{"verbose", "1", true}}));
  EXPECT_EQ(plain.auth.kind, ComposerAuthKind::none);  // a text request takes no inherited auth
  EXPECT_FALSE(result->secrets.contains(plain.auth.secretRef));

  const ComposerRequest& untitled = named(c.requests, "Untitled");
  EXPECT_EQ(untitled.method, "DELETE");
  EXPECT_EQ(result->secrets.at(untitled.auth.secretRef), "old-form-token");
  EXPECT_TRUE(untitled.headers.empty());

  const ComposerRequest& inherits = named(c.requests, "Inherits");
  EXPECT_EQ(inherits.body.kind, ComposerBodyKind::raw);
  EXPECT_EQ(inherits.body.rawContentType, "text/plain");
  EXPECT_EQ(c.requests.size(), 6u);  // "Broken" is passed over
  EXPECT_EQ(inherits.auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(result->secrets.at(products.auth.secretRef), "{{collectionToken}}");
  // Keys, create, upload, products, untitled and inherits carry one each.
  EXPECT_EQ(result->secrets.size(), 6u);
  // No credential stands in the collection itself.
  const std::string stored = json::to(c).dump();
  for (const char* secret : {"s3cret", "users-key-9", "old-form-token"}) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
  }
}

TEST(PostmanImportTest, ARequestAfterASubFolderStillLandsInItsFolder) {
  const auto result = PostmanImport::parse(bytes(R"({"info": {"name": "n"}, "item": [
    {"name": "A", "item": [
      {"name": "first", "request": "https://x/1"},
      {"name": "B", "item": [{"name": "inner", "request": "https://x/i"}]},
      {"name": "second", "request": {"url": {"raw": "https://x/2"}, "method": "get"}}]}]})"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->collection.folders.size(), 2u);
  EXPECT_EQ(result->collection.folders[0].name, "A");
  ASSERT_EQ(result->collection.folders[0].requests.size(), 2u);
  EXPECT_EQ(result->collection.folders[0].requests[1].name, "second");
  EXPECT_EQ(result->collection.folders[0].requests[1].method, "GET");
  EXPECT_EQ(result->collection.folders[1].name, "A / B");
}

}  // namespace
}  // namespace corvane
