#pragma once
// Our update feed, `appcast.json`, with its detached signature `appcast.json.sig` (the Base64 of
// the Ed25519 signature of the feed's exact bytes). The feed is
//   {"items": [{"version", "url", "length", "sha256", "signature"}, ...]}
// and each item's "signature" is the Base64 Ed25519 signature of its statement (itemStatement),
// so a package is trusted for exactly the version, address, size and digest that were signed.
// The feed's signature is checked before a byte of it is parsed. An item's own signature is checked
// when the item is offered (offeredUpdate), and again by the download and by the install program,
// so nothing unsigned is used while a long feed costs one signature check to read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/updateinstall/UpdateSigningKey.hpp"

namespace corvane {

// The only package our updates install.
inline constexpr std::string_view updatePackageName = "corvane";

struct UpdateItem {
  std::string version;
  std::string url;
  std::uint64_t length = 0;
  // 64 lower-case hexadecimal digits.
  std::string sha256;
  // Base64 of the statement's signature.
  std::string signature;

  bool operator==(const UpdateItem&) const = default;
};

// What an item's signature covers, byte for byte.
std::string itemStatement(const UpdateItem& item);

struct UpdateFeedLimits {
  // A feed larger than this is refused unread.
  static constexpr std::size_t maxFeedBytes = 1 << 20;
  static constexpr std::uint64_t maxPackageBytes = 1ull << 30;
};

struct UpdateFeedOptions {
  // Plain http addresses are accepted (tests on loopback only); our feed serves https alone.
  bool allowPlainHttp = false;
};

// Checks the detached signature, then reads the items and checks their form.
std::expected<std::vector<UpdateItem>, std::string> readSignedFeed(std::string_view feed,
                                                                   std::string_view signatureText,
                                                                   const UpdateSigningKey& key,
                                                                   UpdateFeedOptions options = {});

// Whether the item's statement signature checks.
bool itemSignatureChecks(const UpdateItem& item, const UpdateSigningKey& key);

// The newest item whose version is later than `installed` (as dpkg orders versions); none when
// nothing newer is offered.
std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items, std::string_view installed);

// newestUpdate, with the offered item's own signature checked: an item that does not check is an
// error, never skipped for an older one.
std::expected<std::optional<UpdateItem>, std::string> offeredUpdate(const std::vector<UpdateItem>& items,
                                                                    std::string_view installed,
                                                                    const UpdateSigningKey& key);

// dpkg's order of two versions: negative, zero or positive.
int compareDebianVersions(std::string_view a, std::string_view b);
// A version dpkg would accept: digits first, then letters, digits and ".+~-:" only.
bool isDebianVersion(std::string_view version);

}  // namespace corvane
