#include "corvane/cli/Key.hpp"

#include <unicode/utf8.h>

namespace corvane {
namespace {

// No sequence the monitor knows has long parameters, and a longer parameter text can never equal
// one it knows, so only this much is kept of a sequence that has not ended yet.
constexpr std::size_t maxParameterBytes = 64;

// The character key of a complete UTF-8 sequence, or none when it is ill-formed (overlong,
// surrogate, beyond U+10FFFF) or a C1 control, which is not a character typed.
std::optional<Key> characterKey(std::string_view bytes) {
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes.data()), i, static_cast<std::int32_t>(bytes.size()), c);
  if (c < 0 || static_cast<std::size_t>(i) != bytes.size() || (c >= 0x80 && c <= 0x9F)) return std::nullopt;
  return Key::character(bytes);
}

}  // namespace

std::optional<Key> Key::fromEscape(char finalByte, std::string_view parameters) {
  switch (finalByte) {
    case 'A': return Key(Kind::up);
    case 'B': return Key(Kind::down);
    case 'C': return Key(Kind::right);
    case 'D': return Key(Kind::left);
    case 'H': return Key(Kind::home);
    case 'F': return Key(Kind::end);
    case 'P': return Key(Kind::f1);
    case 'Z': return Key(Kind::backTab);
    case '~':
      if (parameters == "1" || parameters == "7") return Key(Kind::home);
      if (parameters == "4" || parameters == "8") return Key(Kind::end);
      if (parameters == "5") return Key(Kind::pageUp);
      if (parameters == "6") return Key(Kind::pageDown);
      if (parameters == "11") return Key(Kind::f1);
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::vector<Key> Key::decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys = decoder.feed(bytes);
  for (Key& key : decoder.flush()) keys.push_back(std::move(key));
  return keys;
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
  std::vector<Key> keys;
  for (const char c : bytes) take(static_cast<unsigned char>(c), keys);
  return keys;
}

std::vector<Key> KeyDecoder::flush() {
  std::vector<Key> keys;
  if (state_ == State::escape) keys.emplace_back(Key::Kind::escape);
  state_ = State::ground;
  parameters_.clear();
  bytes_.clear();
  return keys;
}

void KeyDecoder::take(unsigned char byte, std::vector<Key>& keys) {
  switch (state_) {
    case State::ground: ground(byte, keys); return;
    case State::escape:
      if (byte == '[' || byte == 'O') {
        state_ = State::sequence;
        parameters_.clear();
        return;
      }
      keys.emplace_back(Key::Kind::escape);
      state_ = State::ground;
      ground(byte, keys);
      return;
    case State::sequence:
      if (byte == 0x1B) {
        // A new ESC abandons the unfinished sequence instead of ending it: otherwise the new
        // sequence's introducer would count as a final byte and its own final letter would
        // arrive as a typed letter.
        state_ = State::escape;
        return;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        if (std::optional<Key> key = Key::fromEscape(static_cast<char>(byte), parameters_)) keys.push_back(*key);
        return;
      }
      if (parameters_.size() < maxParameterBytes) parameters_.push_back(static_cast<char>(byte));
      return;
    case State::character:
      if ((byte & 0xC0) != 0x80) {
        // The character ended early. Its bytes give nothing, and this byte is read afresh: were
        // it swallowed, an ESC would turn the rest of its sequence into typed letters.
        state_ = State::ground;
        bytes_.clear();
        ground(byte, keys);
        return;
      }
      bytes_.push_back(static_cast<char>(byte));
      if (bytes_.size() == length_) {
        state_ = State::ground;
        if (std::optional<Key> key = characterKey(bytes_)) keys.push_back(std::move(*key));
        bytes_.clear();
      }
      return;
  }
}

void KeyDecoder::ground(unsigned char byte, std::vector<Key>& keys) {
  switch (byte) {
    case 3: keys.emplace_back(Key::Kind::ctrlC); return;
    case 8:
    case 127: keys.emplace_back(Key::Kind::backspace); return;
    case 9: keys.emplace_back(Key::Kind::tab); return;
    case 10:
    case 13: keys.emplace_back(Key::Kind::enter); return;
    case 12: keys.emplace_back(Key::Kind::ctrlL); return;
    case 27: state_ = State::escape; return;
    default: break;
  }
  if (byte >= 32 && byte <= 126) {
    keys.push_back(Key::character(std::string(1, static_cast<char>(byte))));
    return;
  }
  const std::size_t length = byte >= 192 && byte <= 223   ? 2
                             : byte >= 224 && byte <= 239 ? 3
                             : byte >= 240 && byte <= 247 ? 4
                                                          : 0;
  if (length == 0) return;  // other control bytes and stray continuation bytes
  state_ = State::character;
  length_ = length;
  bytes_.assign(1, static_cast<char>(byte));
}

}  // namespace corvane
