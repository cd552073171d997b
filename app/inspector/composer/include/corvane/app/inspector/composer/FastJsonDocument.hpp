#pragma once
// The Composer's files parsed by simdjson and read straight into records: a collections file of
// tens of megabytes would otherwise spend most of its load building and freeing nlohmann's tree.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

class FastJsonDocument final : public json::ReaderSource {
 public:
  // The text parsed, or nullopt where simdjson refuses it (then the caller reads it as a Value,
  // which says why). Deeper nesting than json::parse takes is refused too.
  static std::unique_ptr<FastJsonDocument> parse(std::string_view text);
  // The same, parsed in place when the text's buffer has the parser's padding past its end (a
  // file as readFile gives it), instead of being copied first.
  static std::unique_ptr<FastJsonDocument> parse(const std::string& text);
  ~FastJsonDocument();
  FastJsonDocument(const FastJsonDocument&) = delete;
  FastJsonDocument& operator=(const FastJsonDocument&) = delete;

  Node root() const { return root_; }

  Kind kind(Node node) const override;
  void members(Node object, std::vector<Member>& out) const override;
  // The last member named `key`, null ones included.
  std::optional<Node> member(Node object, std::string_view key) const;
  std::string_view text(Node node) const override;
  bool boolean(Node node) const override;
  std::int64_t signedInteger(Node node) const override;
  std::uint64_t unsignedInteger(Node node) const override;
  double floating(Node node) const override;
  std::vector<Node> elements(Node array) const override;

  // One collection read straight from the document, without a Reader's list of members for every
  // object: the collections file is the one Composer file of tens of megabytes. Nullopt for
  // anything this reading does not know exactly (a key of no member here, a value of another form,
  // a record that fails), which the caller then reads through a Reader, so nothing reads
  // differently for being read here and a member added to the records is never dropped.
  std::optional<ComposerCollection> collection(Node node) const;

 private:
  struct Parser;
  FastJsonDocument();
  // `padded`: the parser's padding past the text's end is readable, so nothing is copied.
  static std::unique_ptr<FastJsonDocument> parseText(std::string_view text, bool padded);

  std::unique_ptr<Parser> parser_;
  Node root_{};
};

}  // namespace corvane
