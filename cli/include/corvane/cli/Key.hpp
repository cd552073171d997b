#pragma once
// Key presses of the monitor, decoded from the bytes the terminal sends in raw mode: control
// bytes, printable characters in UTF-8, and the escape sequences of cursor and function keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class Key {
 public:
  enum class Kind : std::uint8_t {
    character,  // a printable character typed; see text()
    up,
    down,
    left,
    right,
    pageUp,
    pageDown,
    home,
    end,
    tab,
    backTab,
    enter,
    escape,
    backspace,
    ctrlC,
    ctrlL,
    f1,
  };

  // A key without a character; Kind::character gives an empty character.
  Key(Kind kind) : kind_(kind) {}
  static Key character(std::string_view text) { return Key(Kind::character, std::string(text)); }

  Kind kind() const { return kind_; }
  // The character typed (one grapheme cluster, UTF-8); empty for other keys.
  const std::string& text() const { return text_; }
  // Whether this is the character `text`, compared exactly (case matters).
  bool is(std::string_view text) const { return kind_ == Kind::character && text_ == text; }

  // The keys of one read, in order, as if nothing came before or after it: an incomplete escape
  // sequence or character at its end gives no key, and a lone ESC at its end is `escape`.
  static std::vector<Key> decode(std::string_view bytes);

  // The key of an escape sequence with final byte `finalByte` and the parameter text between
  // the introducer and it, or none for a sequence the monitor does not use.
  static std::optional<Key> fromEscape(char finalByte, std::string_view parameters);

  bool operator==(const Key&) const = default;

 private:
  Key(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
};

// Decodes a stream of reads, joining an escape sequence or a character that a read cut in two.
// An ESC at the end of a read may begin a sequence whose rest is still on its way, so it waits:
// call flush() once no byte has followed for a short while (a few tens of milliseconds) to have
// it, or an incomplete sequence, settled.
class KeyDecoder {
 public:
  // The keys completed by `bytes`; an incomplete sequence or character at the end is kept.
  std::vector<Key> feed(std::string_view bytes);
  // Settles what is kept as if the input had ended: a lone ESC gives `escape`, an incomplete
  // sequence or character gives nothing.
  std::vector<Key> flush();
  // Whether bytes are kept for the next read.
  bool hasPending() const { return state_ != State::ground; }

 private:
  enum class State : std::uint8_t { ground, escape, sequence, character };

  void take(unsigned char byte, std::vector<Key>& keys);
  void ground(unsigned char byte, std::vector<Key>& keys);

  State state_ = State::ground;
  std::string parameters_;  // of the sequence being read; see Key.cpp for the cap
  std::string bytes_;       // of the character being read, lead byte first
  std::size_t length_ = 0;  // that character's length in bytes as its lead byte gives it
};

}  // namespace corvane
