// Feeds arbitrary bytes to the price list's check three ways: signed with a key of the fuzzer's
// own (the parsing behind the signature is reached), with that signature for other bytes, and
// with a key that did not sign them. Traps when an unsigned list passes, when an accepted list
// breaks a rule the check promises (a dated, non-empty list of non-negative prices of the right
// kind and format), or when the accepted list, written again and signed, does not verify as the
// same list.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FeedSigning.hpp"
#include "corvane/app/inspector/agents/AgentPriceList.hpp"

namespace {

using namespace corvane::agents;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Lower case, no blank, no provider prefix and no "claude-" but at the start.
bool lookupForm(std::string_view id) {
  for (const char c : id) {
    if ((c >= 'A' && c <= 'Z') || c == '/' || c == ' ' || (c >= '\t' && c <= '\r')) return false;
  }
  const std::size_t claude = id.find("claude-");
  return claude == std::string_view::npos || claude == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const corvane::testing::FeedSigner signer;
  static const corvane::testing::FeedSigner stranger;
  static const std::string key = signer.publicKey();
  const std::string payload(reinterpret_cast<const char*>(data), size);

  require(AgentPriceVerifier::verify(payload, stranger.sign(payload), key).error() ==
          AgentPriceListError::badSignature);
  require(AgentPriceVerifier::verify(payload + " ", signer.sign(payload), key).error() ==
          AgentPriceListError::badSignature);
  // Used as a signature or a key, the bytes themselves never pass.
  require(!AgentPriceVerifier::verify(payload, payload, key));
  require(!AgentPriceVerifier::verify(payload, signer.sign(payload), payload) || payload == key);

  const auto list = AgentPriceVerifier::verify(payload, signer.sign(payload), key);
  if (!list) return 0;
  require(list->kind == "agent-prices" && list->format == 1);
  require(list->updated.size() == 10 && !list->models.empty());
  for (const ModelPrice& model : list->models) {
    require(!model.id.empty());
    for (const double price : {model.input, model.output, model.cacheWrite, model.cacheRead}) {
      require(std::isfinite(price) && price >= 0);
    }
    // A model whose id is already a looked-up name's form is found by its id.
    if (lookupForm(model.id)) require(list->price(model.id).has_value());
  }
  const std::string again = list->encode();
  const auto reread = AgentPriceVerifier::verify(again, signer.sign(again), key);
  require(reread && *reread == *list);
  return 0;
}
