#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/cli/Key.hpp"

namespace corvane {
namespace {

using K = Key::Kind;

Key ch(std::string_view text) { return Key::character(text); }

struct DecodeCase {
  std::string name;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(Key, DecodesOneRead) {
  const std::vector<DecodeCase> cases = {
      {"empty", "", {}},
      {"letters", "aZ ~", {ch("a"), ch("Z"), ch(" "), ch("~")}},
      {"control bytes",
       std::string("\x03\x08\x7f\x09\x0a\x0d\x0c", 7),
       {K::ctrlC, K::backspace, K::backspace, K::tab, K::enter, K::enter, K::ctrlL}},
      {"ignored control bytes", std::string("\x00\x01\x02\x04\x07\x0b\x0e\x1a\x1c\x1f", 10), {}},
      {"escape alone", "\x1b", {K::escape}},
      {"escape then letter", "\x1bx", {K::escape, ch("x")}},
      {"two escapes", "\x1b\x1b", {K::escape, K::escape}},
      {"escape before a sequence", "\x1b\x1b[A", {K::escape, K::up}},
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {K::up, K::down, K::right, K::left}},
      {"single shift cursor keys", "\x1bOA\x1bOD", {K::up, K::left}},
      {"modified cursor key", "\x1b[1;5A", {K::up}},
      {"home and end",
       "\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[7~\x1b[4~\x1b[8~",
       {K::home, K::end, K::home, K::home, K::home, K::end, K::end}},
      {"pages", "\x1b[5~\x1b[6~", {K::pageUp, K::pageDown}},
      {"function key one", "\x1bOP\x1b[11~\x1b[P", {K::f1, K::f1, K::f1}},
      {"shift tab", "\x1b[Z", {K::backTab}},
      {"insert gives nothing", "\x1b[2~x", {ch("x")}},
      {"unknown finals", "\x1b[?1;2c\x1b[<0;10;5M\x1b[3;5~\x1bOq", {}},
      {"bracketed paste markers", "\x1b[200~ad\x1b[201~", {ch("a"), ch("d")}},
      {"long parameters", "\x1b[" + std::string(300, '1') + "~\x1b[" + std::string(300, '1') + "A", {K::up}},
      {"incomplete sequence at the end", "q\x1b[1", {ch("q")}},
      {"introducer at the end", "q\x1bO", {ch("q")}},
      {"sequence restarted by escape", "\x1b[1\x1b[B", {K::down}},
      {"two-byte character", "\xc3\xa9", {ch("\u00e9")}},
      {"three-byte character", "\xe2\x82\xac!", {ch("\u20ac"), ch("!")}},
      {"four-byte character", "\xf0\x9f\x98\x80", {ch("\U0001F600")}},
      {"cut character at the end", "a\xe2\x82", {ch("a")}},
      {"stray continuation bytes",
       "\x80\xbf"
       "b",
       {ch("b")}},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"beyond the last code point", "\xf4\x90\x80\x80\xf7\xbf\xbf\xbf", {}},
      {"leads that are never valid", "\xf8\xff", {}},
      {"C1 control",
       "\xc2\x9b"
       "A",
       {ch("A")}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Key::decode(c.bytes), c.keys) << c.name;
}

TEST(Key, ACutCharacterGivesNothingAndTheNextByteCountsOnItsOwn) {
  // A following byte that cannot continue the character is not swallowed: an ESC swallowed here
  // would make the rest of its sequence typed letters, and "A" answers a prompt with allow.
  EXPECT_EQ(Key::decode("\xe2\x1b[A"), (std::vector<Key>{K::up}));
  EXPECT_EQ(Key::decode("\xc3"
                        "a"),
            (std::vector<Key>{ch("a")}));
  EXPECT_EQ(Key::decode("\xf0\x9f"
                        "\x03"),
            (std::vector<Key>{K::ctrlC}));
}

struct EscapeCase {
  char finalByte;
  std::string parameters;
  std::optional<Key> key;
};

TEST(Key, FromEscape) {
  const std::vector<EscapeCase> cases = {
      {'A', "", K::up},          {'B', "1;2", K::down},   {'C', "", K::right},
      {'D', "9", K::left},       {'H', "", K::home},      {'F', "", K::end},
      {'P', "1;5", K::f1},       {'Z', "", K::backTab},   {'~', "1", K::home},
      {'~', "7", K::home},       {'~', "4", K::end},      {'~', "8", K::end},
      {'~', "5", K::pageUp},     {'~', "6", K::pageDown}, {'~', "11", K::f1},
      {'~', "2", std::nullopt},  {'~', "", std::nullopt}, {'~', "5;2", std::nullopt},
      {'~', "05", std::nullopt}, {'a', "", std::nullopt}, {'R', "12;40", std::nullopt},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(Key::fromEscape(c.finalByte, c.parameters), c.key) << c.finalByte << " " << c.parameters;
  }
}

TEST(Key, EqualityAndCharacters) {
  EXPECT_EQ(ch("a"), ch("a"));
  EXPECT_NE(ch("a"), ch("A"));
  EXPECT_NE(Key(K::up), Key(K::down));
  EXPECT_EQ(Key(K::up), Key::decode("\x1b[A").front());
  EXPECT_TRUE(ch("q").is("q"));
  EXPECT_FALSE(ch("Q").is("q"));
  EXPECT_FALSE(Key(K::enter).is(""));
  EXPECT_EQ(Key(K::enter).text(), "");
}

struct SplitCase {
  std::string name;
  std::vector<std::string> reads;
  std::vector<Key> beforeFlush;
  std::vector<Key> fromFlush;
};

TEST(KeyDecoder, JoinsWhatAReadCutInTwo) {
  const std::vector<SplitCase> cases = {
      {"escape then the rest", {"\x1b", "[A"}, {K::up}, {}},
      {"single shift cut before its final", {"\x1bO", "A"}, {K::up}, {}},
      {"inside the parameters", {"\x1b[1;", "5D"}, {K::left}, {}},
      {"page key over three reads", {"\x1b", "[6", "~x"}, {K::pageDown, ch("x")}, {}},
      {"character", {"\xc3", "\xa9"}, {ch("\u00e9")}, {}},
      {"four-byte character", {"\xf0\x9f", "\x98", "\x80"}, {ch("\U0001F600")}, {}},
      {"lone escape waits for flush", {"a\x1b"}, {ch("a")}, {K::escape}},
      {"escape then a letter later", {"\x1b", "x"}, {K::escape, ch("x")}, {}},
      {"incomplete sequence dropped by flush", {"\x1b[1"}, {}, {}},
      {"cut character dropped by flush", {"\xe2\x82"}, {}, {}},
      {"long parameters over reads", {"\x1b[" + std::string(100, '2'), std::string(100, '2'), "~B"}, {ch("B")}, {}},
  };
  for (const SplitCase& c : cases) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const std::string& read : c.reads) {
      for (Key& key : decoder.feed(read)) keys.push_back(std::move(key));
    }
    EXPECT_EQ(keys, c.beforeFlush) << c.name;
    EXPECT_EQ(decoder.flush(), c.fromFlush) << c.name;
    EXPECT_FALSE(decoder.hasPending()) << c.name;
    EXPECT_EQ(decoder.feed("z"), (std::vector<Key>{ch("z")})) << c.name << ": flush left state behind";
  }
}

TEST(KeyDecoder, TellsWhenBytesWait) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.hasPending());
  decoder.feed("\x1b[");
  EXPECT_TRUE(decoder.hasPending());
  EXPECT_EQ(decoder.feed("A"), (std::vector<Key>{K::up}));
  EXPECT_FALSE(decoder.hasPending());
  decoder.feed("\xe2");
  EXPECT_TRUE(decoder.hasPending());
  EXPECT_TRUE(decoder.flush().empty());
  EXPECT_FALSE(decoder.hasPending());
}

}  // namespace
}  // namespace corvane
