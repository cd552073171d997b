#include "corvane/updateinstall/UpdateFeed.hpp"

#include <apt-pkg/debversion.h>

#include <algorithm>
#include <cctype>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane {
namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  return std::string(text);
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool acceptableUrl(std::string_view url, bool allowPlainHttp) {
  if (url.size() > 2048) return false;
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; })) {
    return false;
  }
  if (url.starts_with("https://")) return url.size() > 8;
  return allowPlainHttp && url.starts_with("http://") && url.size() > 7;
}

bool signatureChecks(std::string_view message, std::string_view base64, const UpdateSigningKey& key) {
  const std::optional<std::vector<std::uint8_t>> bytes = base64Decode(base64);
  return bytes && key.verify(message, *bytes);
}

}  // namespace

std::string itemStatement(const UpdateItem& item) {
  return "corvane update\nversion: " + item.version + "\nurl: " + item.url +
         "\nlength: " + std::to_string(item.length) + "\nsha256: " + item.sha256 + "\n";
}

bool itemSignatureChecks(const UpdateItem& item, const UpdateSigningKey& key) {
  return signatureChecks(itemStatement(item), item.signature, key);
}

bool isDebianVersion(std::string_view version) {
  if (version.empty() || version.size() > 128 || !std::isdigit(static_cast<unsigned char>(version.front()))) {
    return false;
  }
  return std::all_of(version.begin(), version.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '~' || c == '-' || c == ':';
  });
}

int compareDebianVersions(std::string_view a, std::string_view b) {
  return debVS.CmpVersion(std::string(a), std::string(b));
}

std::expected<std::vector<UpdateItem>, std::string> readSignedFeed(std::string_view feed,
                                                                   std::string_view signatureText,
                                                                   const UpdateSigningKey& key,
                                                                   UpdateFeedOptions options) {
  if (feed.size() > UpdateFeedLimits::maxFeedBytes) return std::unexpected("The update feed is larger than allowed.");
  if (!signatureChecks(feed, trimmed(signatureText), key)) {
    return std::unexpected("The update feed's signature does not match Corvane's signing key, so it was not used.");
  }
  json::Result<std::vector<UpdateItem>> items = json::decode([&] {
    const json::Result<json::Value> parsed = json::parse(feed);
    if (!parsed) json::fail("The update feed could not be read: it is not valid JSON.");
    const json::Reader root(*parsed, "feed");
    std::vector<UpdateItem> read;
    const json::Value& array = root.array("items");
    for (std::size_t index = 0; index < array.size(); ++index) {
      const json::Reader entry(array[index], "items[" + std::to_string(index) + "]");
      UpdateItem item;
      item.version = entry.string("version");
      item.url = entry.string("url");
      item.length = entry.integer<std::uint64_t>("length");
      item.sha256 = entry.string("sha256");
      item.signature = entry.string("signature");
      if (!isDebianVersion(item.version)) json::fail("An update in the feed has an unusable version.");
      if (!acceptableUrl(item.url, options.allowPlainHttp)) {
        json::fail("The update " + item.version + " is not offered over a secure address.");
      }
      if (item.length == 0 || item.length > UpdateFeedLimits::maxPackageBytes) {
        json::fail("The update " + item.version + " has an unusable size.");
      }
      if (item.sha256.size() != 64 || !isLowerHex(item.sha256)) {
        json::fail("The update " + item.version + " has an unusable digest.");
      }
      read.push_back(std::move(item));
    }
    return read;
  });
  if (!items) return std::unexpected(items.error().message);
  return std::move(*items);
}

std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items, std::string_view installed) {
  const UpdateItem* best = nullptr;
  for (const UpdateItem& item : items) {
    if (compareDebianVersions(item.version, installed) <= 0) continue;
    if (!best || compareDebianVersions(item.version, best->version) > 0) best = &item;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::expected<std::optional<UpdateItem>, std::string> offeredUpdate(const std::vector<UpdateItem>& items,
                                                                    std::string_view installed,
                                                                    const UpdateSigningKey& key) {
  std::optional<UpdateItem> newest = newestUpdate(items, installed);
  if (newest && !itemSignatureChecks(*newest, key)) {
    return std::unexpected("The update " + newest->version +
                           " is not signed with Corvane's signing key, so it was not offered.");
  }
  return newest;
}

}  // namespace corvane
