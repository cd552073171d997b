// The Composer store's and transport's costs that a user waits on: what a loopback send adds to a
// plain libcurl request of the same kind (under 1 ms), reading a 10 MiB event stream (100 MB/s or
// more), loading 1,000 collections of 50 requests (under 100 ms; beside it its floor, simdjson
// reading that file alone) and redacting a 5 MiB outcome
// for the history (under 50 ms).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"
#include "corvane/app/inspector/composer/EventStreamParser.hpp"
#include "corvane/app/inspector/composer/FastJsonDocument.hpp"

namespace corvane {
namespace {

// Answers every connection with one short response and closes it, on the IPv4 loopback.
class TinyServer {
 public:
  TinyServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    thread_ = std::thread([this] {
      while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        char buffer[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          head.append(buffer, static_cast<std::size_t>(n));
        }
        static constexpr std::string_view answer =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~TinyServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  const std::string& url() const { return url_; }

 private:
  int listener_ = -1;
  std::string url_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_PlainLibcurlLoopbackGet(benchmark::State& state) {
  TinyServer server;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, server.url().c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_perform(handle) != CURLE_OK) state.SkipWithError("the plain request failed");
    curl_easy_cleanup(handle);
  }
}
BENCHMARK(BM_PlainLibcurlLoopbackGet)->Unit(benchmark::kMicrosecond);

void BM_ComposerLoopbackSend(benchmark::State& state) {
  TinyServer server;
  const std::filesystem::path jar = std::filesystem::temp_directory_path() / "corvane-bench-cookies.txt";
  CurlComposerTransport transport({jar, std::nullopt});
  PreparedRequest request;
  request.method = "GET";
  request.url = server.url();
  request.headers = {{"X-One", "1"}, {"Authorization", "Bearer token"}};
  const ComposerTransport::EventCallback ignore = [](const StreamEvent&) {};
  for (auto _ : state) {
    auto response = transport.send(request, {}, ignore, nullptr);
    if (!response) state.SkipWithError(response.error().description.c_str());
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_ComposerLoopbackSend)->Unit(benchmark::kMicrosecond);

void BM_EventStreamTenMebibytes(benchmark::State& state) {
  std::string stream;
  for (int i = 0; stream.size() < (10u << 20); ++i) {
    stream += "id: " + std::to_string(i) +
              "\nevent: delta\ndata: {\"text\":\"a token of the answer\",\"n\":" + std::to_string(i) + "}\n\n";
  }
  constexpr std::size_t chunk = 16384;
  for (auto _ : state) {
    EventStreamParser parser;
    std::size_t events = 0;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      events += parser.feed(std::string_view(stream).substr(at, chunk), Date{}).size();
    }
    events += parser.finish(Date{}).size();
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_EventStreamTenMebibytes)->Unit(benchmark::kMillisecond);

// A Composer folder holding 1,000 collections of 50 requests, as the store writes them (59 MB).
class ThousandCollections {
 public:
  ThousandCollections() {
    char pattern[] = "/tmp/corvane-bench-composer-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    std::vector<ComposerCollection> collections(1000);
    for (std::size_t c = 0; c < collections.size(); ++c) {
      collections[c].name = "Collection " + std::to_string(c);
      for (int r = 0; r < 50; ++r) {
        ComposerRequest request;
        request.name = "Request " + std::to_string(r);
        request.url = "{{baseUrl}}/items/" + std::to_string(r);
        request.headers = {{Uuid::random(), "Accept", "application/json", true}};
        collections[c].requests.push_back(std::move(request));
      }
    }
    written_ = ComposerStorage(folder_, nullptr)
                   .save(ComposerStorage::File::collections, json::writeRecords(collections, json::DateForm::iso8601))
                   .has_value();
  }
  ~ThousandCollections() { std::filesystem::remove_all(folder_); }
  const std::filesystem::path& folder() const { return folder_; }
  bool written() const { return written_; }

 private:
  std::filesystem::path folder_;
  bool written_ = false;
};

void BM_LoadThousandCollectionsOfFiftyRequests(benchmark::State& state) {
  const ThousandCollections files;
  if (!files.written()) state.SkipWithError("the collections could not be written");
  for (auto _ : state) {
    ComposerStore store(ComposerStorage(files.folder(), nullptr), std::make_shared<MemorySecretStore>());
    store.loadIfNeeded();
    if (store.collections().size() != 1000) state.SkipWithError("the collections did not load");
  }
}
BENCHMARK(BM_LoadThousandCollectionsOfFiftyRequests)->Unit(benchmark::kMillisecond);

// The floor of that load: the same file read and parsed by simdjson alone, no record made.
void BM_ReadAndParseThousandCollectionsWithSimdjsonAlone(benchmark::State& state) {
  const ThousandCollections files;
  const ComposerStorage storage(files.folder(), nullptr);
  for (auto _ : state) {
    const std::optional<std::string> text = storage.loadText(ComposerStorage::File::collections);
    if (!text || !FastJsonDocument::parse(*text)) state.SkipWithError("the collections did not parse");
  }
}
BENCHMARK(BM_ReadAndParseThousandCollectionsWithSimdjsonAlone)->Unit(benchmark::kMillisecond);

void BM_RedactFiveMebibyteOutcome(benchmark::State& state) {
  std::string body = "{\"items\":[";
  while (body.size() < (5u << 20)) body += "{\"name\":\"an ordinary value\",\"token\":\"s3cr3t-value-1\"},";
  body += "{}]}";
  ComposerRunOutcome outcome;
  outcome.prepared = PreparedRequest{};
  outcome.prepared->url = "https://api.example.com/v1?key=s3cr3t-value-1";
  outcome.prepared->headers = {{"Authorization", "Bearer s3cr3t-value-1"}, {"Accept", "application/json"}};
  outcome.prepared->body = std::vector<std::uint8_t>(body.begin(), body.end());
  outcome.response = ComposerResponse{};
  outcome.response->body = *outcome.prepared->body;
  const ComposerRequest request;
  for (auto _ : state) {
    auto redacted = ComposerStorage::redactedOutcome(outcome, request, "s3cr3t-value-1");
    benchmark::DoNotOptimize(redacted);
  }
}
BENCHMARK(BM_RedactFiveMebibyteOutcome)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
