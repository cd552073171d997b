#pragma once
// Strict JSON reading and writing for the records that cross processes and files.
//
// nlohmann's own conversions are lenient in ways that corrupt data (NaN written as null,
// get<uint16_t> wrapping, get<int> truncating), so records go through these helpers instead.
// Inside a decoder a bad value throws DecodeFailure; json::decode turns that into an error
// value at the boundary, so nothing outside input does can escape as an exception.

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane::json {

using Value = nlohmann::json;

// A failure to read or write a record, with a complete sentence for the user.
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

class DecodeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EncodeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a document carries its dates: seconds since 2001-01-01 (the filter's service, traffic.json) or ISO 8601 texts
// with whole seconds (the rule files).
enum class DateForm { referenceSeconds, iso8601 };

// Nesting deeper than this is refused when parsing: copying or writing a value recurses once per
// level, so a hostile document of many thousand levels would otherwise exhaust the stack.
inline constexpr std::size_t maxNestingDepth = 512;

// Parses text into a value; never throws.
Result<Value> parse(std::string_view text);

// Compact form (what the filter's service frames and traffic.json carry).
std::string write(const Value& value);

// Indented form with sorted keys, as the rule files are written: two spaces per level and
// " : " between a key and its value. With escapeSlashes, "/" is written as "\/".
std::string writePretty(const Value& value, bool escapeSlashes);

// A finite number for writing; NaN and infinities cannot be written as JSON.
Value number(double value);

// A date in the document's form.
Value date(Date value, DateForm form);

// Runs a decoder and turns any failure inside it into an error value.
template <class F>
auto decode(F&& decoder) -> Result<decltype(decoder())> {
  try {
    return decoder();
  } catch (const DecodeFailure& failure) {
    return std::unexpected(Error{failure.what()});
  } catch (const nlohmann::json::exception& failure) {
    return std::unexpected(Error{std::string("The data could not be read: ") + failure.what() + "."});
  } catch (const std::exception&) {
    // A decoder's helper (a text-to-number conversion, say) must not carry outside input's faults
    // past this boundary either.
    return std::unexpected(Error{"The data could not be read."});
  }
}

// Runs an encoder and turns a value that cannot be written into an error value.
template <class F>
auto encode(F&& encoder) -> Result<decltype(encoder())> {
  try {
    return encoder();
  } catch (const EncodeFailure& failure) {
    return std::unexpected(Error{failure.what()});
  }
}

[[noreturn]] void fail(const std::string& message);

// A parsed document other than nlohmann's tree that a Reader can read, so a large file goes
// straight into its records without a tree of maps in between. Its parser lives with the area that
// needs it; a Reader over one reads exactly what it would read over the same text parsed as a
// Value, and where it cannot (a decoder asking for the Value itself) it fails, so the caller reads
// the text the ordinary way instead.
class ReaderSource {
 public:
  // The source's own handle on one value of its document.
  struct Node {
    alignas(8) unsigned char bytes[16]{};
  };
  enum class Kind { null, object, array, string, boolean, signedInteger, unsignedInteger, floating };

  struct Member {
    std::string_view key;
    Node value;
  };

  virtual Kind kind(Node node) const = 0;
  // An object's members in the document's order, null ones included; a repeated key is there as
  // often as the text has it (the last is the one nlohmann keeps).
  virtual void members(Node object, std::vector<Member>& out) const = 0;
  virtual std::string_view text(Node node) const = 0;
  virtual bool boolean(Node node) const = 0;
  virtual std::int64_t signedInteger(Node node) const = 0;
  virtual std::uint64_t unsignedInteger(Node node) const = 0;
  virtual double floating(Node node) const = 0;
  virtual std::vector<Node> elements(Node array) const = 0;

 protected:
  ~ReaderSource() = default;
};

// Reads one JSON object strictly. `path` names the object in messages ("remote", "rules[3]").
class Reader {
 public:
  // Throws DecodeFailure when `value` is not an object.
  explicit Reader(const Value& value, std::string path = {});
  // Over a source, what fails is read again as a Value: its messages name no path.
  Reader(const ReaderSource& source, ReaderSource::Node node);

  // Over a ReaderSource there is no Value: this fails, and the caller reads the text as a Value.
  const Value& value() const;
  const std::string& path() const { return path_; }

  // A key that is present and not null.
  bool has(std::string_view key) const;

  std::string string(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;
  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  Uuid uuid(std::string_view key) const;
  std::optional<Uuid> optionalUuid(std::string_view key) const;
  Date date(std::string_view key, DateForm form) const;
  std::optional<Date> optionalDate(std::string_view key, DateForm form) const;
  Reader object(std::string_view key) const;
  std::optional<Reader> optionalObject(std::string_view key) const;
  const Value& array(std::string_view key) const;
  const Value* optionalArray(std::string_view key) const;

  // The records of an array, one bad element failing the whole list.
  template <class T>
  std::vector<T> records(std::string_view key, DateForm form) const;
  // An array of texts.
  std::vector<std::string> texts(std::string_view key) const;

  template <std::integral T>
  T integer(std::string_view key) const {
    if (source_) return integerValue<T>(sourceNumber(key), describe(key));
    return integerValue<T>(require(key), describe(key));
  }
  template <std::integral T>
  std::optional<T> optionalInteger(std::string_view key) const {
    if (!has(key)) return std::nullopt;
    return integer<T>(key);
  }

  // An enumeration written as one of its case texts; `parse` maps a text to its case.
  template <class E, class Parse>
  E enumeration(std::string_view key, Parse parseCase) const {
    const std::string text = string(key);
    std::optional<E> value = parseCase(text);
    if (!value) fail("The value \"" + text + "\" of \"" + describe(key) + "\" is not one of the known choices.");
    return *value;
  }
  template <class E, class Parse>
  std::optional<E> optionalEnumeration(std::string_view key, Parse parseCase) const {
    if (!has(key)) return std::nullopt;
    return enumeration<E>(key, parseCase);
  }

  // An enumeration with payloads: exactly one of `cases` must be a key of this object; gives
  // that case's name and its payload object.
  std::pair<std::string_view, Reader> oneOf(std::initializer_list<std::string_view> cases) const;

  // The full name of a key inside this object, for messages.
  std::string describe(std::string_view key) const;

  // Integer conversion with range check; fractions and out-of-range values are refused.
  template <std::integral T>
  static T integerValue(const Value& v, const std::string& name) {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) outOfRange(name, v);
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      const auto s = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (s < 0 || static_cast<std::uint64_t>(s) > std::numeric_limits<T>::max()) outOfRange(name, v);
      } else {
        if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) outOfRange(name, v);
      }
      return static_cast<T>(s);
    }
    if (v.is_number_float()) {
      // A float reads only when it is a whole number inside the field's range (1.0 reads, 1.5 not).
      // Past 2^53 a double no longer holds every whole number, so the text's own value is lost
      // (-9223372036854775809 arrives as -2^63): such a float is refused instead of misread.
      const double d = v.get<double>();
      constexpr double exactLimit = 9007199254740992.0;
      if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > exactLimit) outOfRange(name, v);
      const long double whole = d;
      if (whole < static_cast<long double>(std::numeric_limits<T>::min()) ||
          whole > static_cast<long double>(std::numeric_limits<T>::max())) {
        outOfRange(name, v);
      }
      return static_cast<T>(whole);
    }
    wrongType(name, "an integer", v);
  }

  [[noreturn]] static void wrongType(const std::string& name, const char* expected, const Value& got);
  [[noreturn]] static void outOfRange(const std::string& name, const Value& got);

 private:
  const Value* find(std::string_view key) const;  // nullptr when missing or null
  const Value& require(std::string_view key) const;
  std::optional<ReaderSource::Node> memberNode(std::string_view key) const;  // null ones included
  std::optional<ReaderSource::Node> findNode(std::string_view key) const;
  ReaderSource::Node requireNode(std::string_view key) const;
  std::vector<ReaderSource::Node> sourceElements(std::string_view key) const;
  // A number member of a source as the Value its text parses to, for the one range check.
  Value sourceNumber(std::string_view key) const;

  const Value* value_ = nullptr;
  const ReaderSource* source_ = nullptr;
  // A source's object is walked once, here, rather than once for every key a decoder asks for.
  std::vector<ReaderSource::Member> members_;
  std::string path_;
};

// Reads every element of an array with `element`, which gets the element and its full name.
// One bad element fails the whole list.
template <class F>
auto readList(const Value& array, const std::string& name, F&& element) {
  using T = decltype(element(array, name));
  std::vector<T> out;
  if (!array.is_array()) Reader::wrongType(name, "an array", array);
  out.reserve(array.size());
  std::size_t index = 0;
  for (const Value& item : array) {
    out.push_back(element(item, name + "[" + std::to_string(index) + "]"));
    ++index;
  }
  return out;
}

// Records declare their JSON form by specialising Codec:
//   template <> struct json::Codec<FlowEvent> {
//     static Value write(const FlowEvent&, DateForm);
//     static FlowEvent read(const Reader&, DateForm);   // throws DecodeFailure
//   };
// The DateForm is the carrying document's; records pass it on to the records they hold.
template <class T>
struct Codec;

// A record as a JSON value; throws EncodeFailure for a value JSON cannot hold (NaN).
template <class T>
Value to(const T& record, DateForm form = DateForm::referenceSeconds) {
  return Codec<T>::write(record, form);
}

// A record from a JSON value, or the reason it cannot be read.
template <class T>
Result<T> from(const Value& value, DateForm form = DateForm::referenceSeconds) {
  return decode([&] { return Codec<T>::read(Reader(value), form); });
}

// A record from JSON text.
template <class T>
Result<T> fromText(std::string_view text, DateForm form = DateForm::referenceSeconds) {
  Result<Value> value = parse(text);
  if (!value) return std::unexpected(value.error());
  return from<T>(*value, form);
}

// A record as compact JSON text, or the reason it cannot be written.
template <class T>
Result<std::string> toText(const T& record, DateForm form = DateForm::referenceSeconds) {
  return encode([&] { return write(to(record, form)); });
}

// A list of records, read as one value: one bad element fails the whole list.
template <class T>
std::vector<T> readRecords(const Value& array, const std::string& name, DateForm form) {
  return readList(array, name, [&](const Value& item, const std::string& itemName) {
    return Codec<T>::read(Reader(item, itemName), form);
  });
}

template <class T>
std::vector<T> Reader::records(std::string_view key, DateForm form) const {
  if (!source_) return readRecords<T>(array(key), describe(key), form);
  // No paths over a source: what fails there is read again as a Value, whose messages name them.
  std::vector<T> out;
  const std::vector<ReaderSource::Node> items = sourceElements(key);
  out.reserve(items.size());
  for (const ReaderSource::Node& item : items) out.push_back(Codec<T>::read(Reader(*source_, item), form));
  return out;
}

// A list of records from a source's array.
template <class T>
Result<std::vector<T>> listFrom(const ReaderSource& source, ReaderSource::Node array, DateForm form) {
  return decode([&] {
    if (source.kind(array) != ReaderSource::Kind::array) fail("The list is not an array.");
    std::vector<T> out;
    const std::vector<ReaderSource::Node> items = source.elements(array);
    out.reserve(items.size());
    for (const ReaderSource::Node& item : items) out.push_back(Codec<T>::read(Reader(source, item), form));
    return out;
  });
}

// A record from a source's object.
template <class T>
Result<T> from(const ReaderSource& source, ReaderSource::Node object, DateForm form) {
  return decode([&] { return Codec<T>::read(Reader(source, object), form); });
}

template <class T>
Value writeRecords(const std::vector<T>& records, DateForm form) {
  Value array = Value::array();
  for (const T& record : records) array.push_back(Codec<T>::write(record, form));
  return array;
}

template <class T>
Result<std::vector<T>> listFrom(const Value& value, DateForm form = DateForm::referenceSeconds) {
  return decode([&] { return readRecords<T>(value, "", form); });
}

}  // namespace corvane::json
