#include "ComposerFiles.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <type_traits>

#include "corvane/app/inspector/composer/FastJsonDocument.hpp"

namespace corvane {
namespace {

using File = ComposerStorage::File;

// The records of one file; a file whose records do not decode is set aside and gives nothing.
// simdjson reads the text straight into the records first; whatever it cannot read the same way
// goes through nlohmann's tree, which reads or refuses it exactly as before and says why.
template <class T, class Decode, class SourceDecode>
auto readFile(const ComposerStorage& storage, File file, Decode decode, SourceDecode sourceDecode) -> std::optional<T> {
  const std::optional<std::string> text = storage.loadText(file);
  if (!text) return std::nullopt;
  if (const auto document = FastJsonDocument::parse(*text)) {
    if (const auto data = ComposerStorage::sourceData(*document)) {
      if (auto value = sourceDecode(*document, *data)) return std::move(*value);
    }
  }
  const std::optional<json::Value> data = storage.dataOf(file, *text);
  if (!data) return std::nullopt;
  auto value = decode(*data);
  if (!value) {
    storage.setAside(file, value.error().message);
    return std::nullopt;
  }
  return std::move(*value);
}

// The records of a source's array decoded by `decodeOne` (a node to its record, or nullopt) on a
// few threads at once, each over its own run of the same read-only document: the collections file
// runs to tens of megabytes, and its records cost more than its parse. Refuses exactly what
// listFrom refuses, since any element that fails fails all.
template <class T, class DecodeOne>
json::Result<std::vector<T>> listFromInParallel(const json::ReaderSource& source, json::ReaderSource::Node array,
                                                json::DateForm form, DecodeOne decodeOne) {
  constexpr std::size_t perThread = 128;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  if (source.kind(array) != json::ReaderSource::Kind::array) return json::listFrom<T>(source, array, form);
  const std::vector<json::ReaderSource::Node> items = source.elements(array);
  const std::size_t threads = std::max(std::size_t{1}, std::min({cores, std::size_t{4}, items.size() / perThread}));
  std::vector<std::optional<T>> decoded(items.size());
  std::atomic<bool> failed = false;
  // Each thread takes the next few records as it comes free, not a fixed share: on a busy machine
  // a thread that starts late or is set aside would otherwise hold up the whole load.
  constexpr std::size_t perTake = 8;
  std::atomic<std::size_t> next = 0;
  const auto decodeRuns = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t begin = next.fetch_add(perTake, std::memory_order_relaxed);
      if (begin >= items.size()) return;
      for (std::size_t i = begin; i < std::min(items.size(), begin + perTake); ++i) {
        std::optional<T> record = decodeOne(items[i]);
        if (!record) {
          failed = true;
          return;
        }
        decoded[i] = std::move(*record);
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(decodeRuns);
    decodeRuns();
  }
  if (failed) return std::unexpected(json::Error{"An element of the list is not a record."});
  std::vector<T> out;
  out.reserve(decoded.size());
  for (std::optional<T>& record : decoded) out.push_back(std::move(*record));
  return out;
}

}  // namespace

ComposerFiles ComposerFiles::read(const ComposerStorage& storage) {
  ComposerFiles files;
  const auto list = []<class T>(std::type_identity<T>) {
    return [](const json::Value& data) { return json::listFrom<T>(data, json::DateForm::iso8601); };
  };
  const auto sourceList = []<class T>(std::type_identity<T>) {
    return [](const json::ReaderSource& source, json::ReaderSource::Node data) {
      return json::listFrom<T>(source, data, json::DateForm::iso8601);
    };
  };
  constexpr std::type_identity<ComposerCollection> collectionType;
  files.collections = readFile<std::vector<ComposerCollection>>(
      storage, File::collections, list(collectionType),
      [](const FastJsonDocument& document, json::ReaderSource::Node data) {
        // Straight from the document where that reading takes the collection, else through a Reader.
        return listFromInParallel<ComposerCollection>(
            document, data, json::DateForm::iso8601,
            [&](json::ReaderSource::Node item) -> std::optional<ComposerCollection> {
              if (std::optional<ComposerCollection> direct = document.collection(item)) return direct;
              json::Result<ComposerCollection> read =
                  json::from<ComposerCollection>(document, item, json::DateForm::iso8601);
              if (!read) return std::nullopt;
              return std::move(*read);
            });
      });
  constexpr std::type_identity<ComposerHistoryEntry> historyType;
  files.history =
      readFile<std::vector<ComposerHistoryEntry>>(storage, File::history, list(historyType), sourceList(historyType));
  constexpr std::type_identity<ComposerEnvironment> environmentType;
  files.environments = readFile<std::vector<ComposerEnvironment>>(storage, File::environments, list(environmentType),
                                                                  sourceList(environmentType));
  constexpr std::type_identity<ComposerFlow> flowType;
  files.flows = readFile<std::vector<ComposerFlow>>(storage, File::flows, list(flowType), sourceList(flowType));
  files.state = readFile<ComposerState>(
      storage, File::state,
      [](const json::Value& data) { return json::from<ComposerState>(data, json::DateForm::iso8601); },
      [](const json::ReaderSource& source, json::ReaderSource::Node data) {
        return json::from<ComposerState>(source, data, json::DateForm::iso8601);
      });
  return files;
}

}  // namespace corvane
