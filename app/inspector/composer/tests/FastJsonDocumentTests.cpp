// The Composer's files read by simdjson straight into records: whatever that reading takes, it
// reads exactly as nlohmann's tree does, and what it cannot read the same way the store reads the
// ordinary way, so no file loads differently for being read fast.

#include "corvane/app/inspector/composer/FastJsonDocument.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// One collection whose first request carries `requestTail` after its required members.
std::string collections(const std::string& requestTail, const std::string& collectionTail = "") {
  return R"([{"id":"7F6E8DCA-013D-4D9C-9251-DFB65FA8927F","name":"Shop","folders":[],"variables":[],)"
         R"("requests":[{"id":"B700B0FD-0F48-4943-B5F9-AF33B2533766","name":"List","kind":"http",)"
         R"("method":"GET","url":"{{baseUrl}}/items","params":[],"checks":[],"extractions":[],)"
         R"("headers":[{"id":"5E8AFE02-8AC6-498D-A73A-F4B0CDA0F250","name":"Accept","value":"application/json","enabled":true}],)"
         R"("auth":{"kind":"bearer","secretRef":"B070CB7A-195C-416E-B164-B45EBDB72708","headerName":"X-API-Key","username":""},)"
         R"("body":{"kind":"json","text":"{\"a\":1}","rawContentType":"text/plain","graphQLQuery":"","graphQLVariables":"","form":[],"parts":[]})" +
         requestTail + "}]" + collectionTail + "}]";
}

// `levels` arrays inside one another; the request holding them is the fourth level of the document.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct Case {
  const char* why;
  std::string text;
  bool fastReads;    // whether simdjson's reading serves it (else the ordinary reading does)
  bool directReads;  // whether the collections' reading straight from the document takes it
};

// How many collections files the store has set aside in `folder`.
std::size_t setAside(const fs::path& folder) {
  std::size_t aside = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    aside += entry.path().filename().string().starts_with("collections.json.unreadable-");
  }
  return aside;
}

// A request's lists and body with a member of every kind each.
const std::string everyList =
    R"(,"checks":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","subject":"status","op":"==","expected":"200","enabled":true}],)"
    R"("extractions":[{"id":"1A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","name":"token","source":"body.token","enabled":false}],)"
    R"("params":[{"name":"q","value":"a b","enabled":false,"id":"2A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"},)"
    R"({"id":"7A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","value":"v","name":null}],)"
    R"("body":{"kind":"multipart","text":"","rawContentType":"text/plain","graphQLQuery":"{ a }","graphQLVariables":"{}",)"
    R"("form":[{"id":"3A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","name":"a","value":"b","enabled":true}],)"
    R"("parts":[{"id":"4A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","name":"f","value":"","filePath":"/tmp/f.bin","contentType":null,"enabled":true}]},)"
    R"("captureSequence":42)";

TEST(FastJsonDocumentTest, WhatTheFastReadingTakesItReadsAsTheTreeDoesAndTheRestItLeavesToTheTree) {
  const std::vector<Case> cases = {
      {"an ordinary collection",
       collections(R"(,"options":{"timeout":30.0,"followRedirects":true,"shareCookies":false})"), true, true},
      {"options left out", collections(""), true, true},
      {"a repeated key keeps the last value", collections(R"(,"name":"Second")"), true, true},
      {"a null optional member", collections(R"(,"options":null)"), true, true},
      {"a null name takes the read's own default", collections(R"(,"name":null,"method":null)"), true, true},
      {"every list, a part's file and a capture sequence", collections(everyList), true, true},
      {"a folder of requests",
       collections("", R"(,"folders":[{"id":"5A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","name":"F","requests":[)"
                       R"({"id":"6A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","url":"/x","headers":null,)"
                       R"("auth":{"kind":"none","username":"","headerName":"X-API-Key","secretRef":"S"}}]}])"),
       true, true},
      {"a whole-number capture sequence written as a float", collections(R"(,"captureSequence":42.0)"), true, false},
      {"an unknown member", collections(R"(,"later":{"x":[1,2,3]})"), true, false},
      {"a whole-number timeout",
       collections(R"(,"options":{"timeout":30,"followRedirects":true,"shareCookies":false})"), true, true},
      {"a negative zero timeout",
       collections(R"(,"options":{"timeout":-0,"followRedirects":true,"shareCookies":false})"), true, true},
      {"escapes and a surrogate pair", collections(R"(,"url":"https://e.example/\u00e9\ud83d\ude00\"\\\/\n")"), true,
       true},
      {"nesting at the limit", collections(R"(,"later":)" + nested(json::maxNestingDepth - 4)), true, false},
      {"nesting past the limit", collections(R"(,"later":)" + nested(json::maxNestingDepth - 3)), false, false},
      {"a timeout past every integer",
       collections(R"(,"options":{"timeout":18446744073709551616,"followRedirects":true,"shareCookies":false})"), false,
       false},
      {"a name of the wrong type", collections(R"(,"name":5)"), false, false},
      {"a part without its enabled flag",
       collections(
           R"(,"body":{"kind":"raw","text":"","rawContentType":"text/plain","graphQLQuery":"","graphQLVariables":"",)"
           R"("form":[],"parts":[{"id":"4A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","name":"f","value":""}]})"),
       false, false},
      {"a check of no known operator",
       collections(
           R"(,"checks":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","subject":"status","op":"~","expected":"2","enabled":true}])"),
       false, false},
      {"a missing required member",
       R"([{"id":"7F6E8DCA-013D-4D9C-9251-DFB65FA8927F","folders":[],"variables":[],"requests":[]}])", false, false},
      {"an id that is no UUID", R"([{"id":"nope","name":"x","folders":[],"variables":[],"requests":[]}])", false,
       false},
      {"a lone high surrogate", collections(R"(,"name":"\ud800")"), false, false},
      {"a lone low surrogate", collections(R"(,"name":"\udc00")"), false, false},
      {"bytes that are not UTF-8", collections(",\"name\":\"\xff\xfe\""), false, false},
      {"not an array", R"({"id":1})", false, false},
      {"not JSON", "[{", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto parsed = json::parse(c.text);
    const auto tree = parsed ? json::listFrom<ComposerCollection>(*parsed, json::DateForm::iso8601)
                             : json::Result<std::vector<ComposerCollection>>(std::unexpected(parsed.error()));
    const auto document = FastJsonDocument::parse(c.text);
    const auto fast = document
                          ? json::listFrom<ComposerCollection>(*document, document->root(), json::DateForm::iso8601)
                          : json::Result<std::vector<ComposerCollection>>(std::unexpected(json::Error{}));
    EXPECT_EQ(fast.has_value(), c.fastReads) << (tree ? std::string("tree read it") : tree.error().message);
    if (fast) {
      ASSERT_TRUE(tree.has_value()) << tree.error().message;
      EXPECT_EQ(*fast, *tree);
    }
    // Straight from the document, each collection as the tree reads it, or none taken.
    std::vector<ComposerCollection> direct;
    bool directReadAll = document && document->kind(document->root()) == json::ReaderSource::Kind::array;
    if (directReadAll) {
      for (const json::ReaderSource::Node& item : document->elements(document->root())) {
        std::optional<ComposerCollection> one = document->collection(item);
        directReadAll = directReadAll && one.has_value();
        if (one) direct.push_back(std::move(*one));
      }
    }
    EXPECT_EQ(directReadAll, c.directReads);
    if (directReadAll) {
      ASSERT_TRUE(tree.has_value()) << tree.error().message;
      EXPECT_EQ(direct, *tree);
    }
    // Parsed in place from a buffer with room past its end (as a file is read), whatever that room
    // holds: the same document, or the same refusal.
    std::string roomy = c.text;
    roomy.append(2 * 64, '}');
    roomy.resize(c.text.size());
    const auto inPlace = FastJsonDocument::parse(roomy);
    ASSERT_EQ(inPlace != nullptr, document != nullptr);
    if (inPlace) {
      const auto again = json::listFrom<ComposerCollection>(*inPlace, inPlace->root(), json::DateForm::iso8601);
      ASSERT_EQ(again.has_value(), fast.has_value());
      if (again) {
        EXPECT_EQ(*again, *fast);
      }
    }
  }
}

TEST(FastJsonDocumentTest, TheStoreLoadsAFileTheFastReadingRefusesTheOrdinaryWayAndSetsAsideOnlyWhatNeitherReads) {
  testing::TempFolder temp;
  const fs::path folder = temp.path() / "composer";
  fs::create_directories(folder);
  const auto load = [&](const std::string& data) {
    std::ofstream(folder / "collections.json") << R"({"version":1,"data":)" + data + "}";
    ComposerStore store(ComposerStorage(folder, nullptr), std::make_shared<MemorySecretStore>());
    store.loadIfNeeded();
    return store.collections();
  };
  // simdjson has no number past 2^64; the tree reads it as a floating timeout.
  const auto big =
      load(collections(R"(,"options":{"timeout":18446744073709551616,"followRedirects":true,"shareCookies":false})"));
  ASSERT_EQ(big.size(), 1u);
  ASSERT_EQ(big[0].requests.size(), 1u);
  EXPECT_DOUBLE_EQ(big[0].requests[0].options.timeout, 18446744073709551616.0);
  EXPECT_FALSE(fs::exists(folder / "collections.json.unreadable-"));

  const auto repeated = load(collections(R"(,"name":"Second")"));
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].requests[0].name, "Second");

  // Neither reads a lone surrogate: the file goes aside and "My requests" stands in.
  const auto refused = load(collections(R"(,"name":"\ud800")"));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].name, "My requests");
  EXPECT_EQ(setAside(folder), 1u);
}

TEST(FastJsonDocumentTest, ALongCollectionsFileIsReadOnSeveralThreadsAsTheTreeReadsItAndOneLateElementFailsItWhole) {
  testing::TempFolder temp;
  const fs::path folder = temp.path() / "composer";
  fs::create_directories(folder);
  const auto element = [](const std::string& requestTail) {
    const std::string list = collections(requestTail);
    return list.substr(1, list.size() - 2);
  };
  // 600 collections, each named by its place, the one at `odd` carrying `oddTail`.
  const auto file = [&](std::size_t odd, const std::string& oddTail) {
    std::string data = "[";
    for (std::size_t i = 0; i < 600; ++i) {
      std::string one = element(i == odd ? oddTail : "");
      one.replace(one.find(R"("name":"Shop")"), 13, R"("name":"Shop )" + std::to_string(i) + "\"");
      data += (i ? "," : "") + one;
    }
    return data + "]";
  };
  const auto load = [&](const std::string& data) {
    std::ofstream(folder / "collections.json", std::ios::trunc) << R"({"version":1,"data":)" + data + "}";
    ComposerStore store(ComposerStorage(folder, nullptr), std::make_shared<MemorySecretStore>());
    store.loadIfNeeded();
    return store.collections();
  };

  const std::string plain = file(600, "");
  const auto parsed = json::parse(plain);
  ASSERT_TRUE(parsed.has_value());
  const auto tree = json::listFrom<ComposerCollection>(*parsed, json::DateForm::iso8601);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(load(plain), *tree);

  // A number only the tree reads, in the last run of collections: the whole file is read the
  // ordinary way, nothing lost and nothing set aside.
  const auto big =
      load(file(570, R"(,"options":{"timeout":18446744073709551616,"followRedirects":true,"shareCookies":false})"));
  ASSERT_EQ(big.size(), 600u);
  EXPECT_EQ(big[599].name, "Shop 599");
  EXPECT_DOUBLE_EQ(big[570].requests[0].options.timeout, 18446744073709551616.0);
  EXPECT_EQ(big[569].requests[0].options.timeout, ComposerOptions{}.timeout);

  // What neither reads, late in the file, sets the file aside.
  const auto refused = load(file(450, R"(,"name":"\ud800")"));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].name, "My requests");
  EXPECT_EQ(setAside(folder), 1u);
}

}  // namespace
}  // namespace corvane
