#include "corvane/app/throttle/ThrottleConfig.hpp"

#include <QChar>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {
namespace {

// A decimal number of ASCII digits with at most one point and at least one digit; other number
// characters (other scripts' digits, fractions) do not read.
std::optional<double> readDecimal(const std::u32string& text) {
  std::string ascii;
  bool point = false;
  bool digit = false;
  for (char32_t c : text) {
    if (c == U'.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= U'0' && c <= U'9') {
      digit = true;
    } else {
      return std::nullopt;
    }
    ascii.push_back(static_cast<char>(c));
  }
  if (!digit) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

std::int64_t roundedBits(double value) {
  if (!std::isfinite(value) || value >= static_cast<double>(ThrottleRate::maximumBitsPerSecond))
    return ThrottleRate::maximumBitsPerSecond + 1;
  return static_cast<std::int64_t>(std::llround(value));
}

}  // namespace

std::int64_t RateUnitInfo::bitsPerUnit(RateUnit unit) {
  return unit == RateUnit::kilobytesPerSecond ? 8'000 : 1'000'000;
}

std::string_view RateUnitInfo::shortText(RateUnit unit) {
  return unit == RateUnit::kilobytesPerSecond ? "KB/s" : "Mb/s";
}

std::string_view RateUnitInfo::rawValue(RateUnit unit) {
  return unit == RateUnit::kilobytesPerSecond ? "kilobytesPerSecond" : "megabitsPerSecond";
}

std::optional<RateUnit> RateUnitInfo::fromRawValue(std::string_view text) {
  for (RateUnit unit : all)
    if (rawValue(unit) == text) return unit;
  return std::nullopt;
}

ThrottleRate::ThrottleRate(std::int64_t bits)
    : bitsPerSecond(bits < minimumBitsPerSecond ? 0 : std::min(bits, maximumBitsPerSecond)) {}

ThrottleRate ThrottleRate::unclamped(std::int64_t bits) {
  ThrottleRate rate;
  rate.bitsPerSecond = bits;
  return rate;
}

std::string ThrottleRate::label(RateUnit unit) const {
  const double quotient = static_cast<double>(bitsPerSecond) / static_cast<double>(RateUnitInfo::bitsPerUnit(unit));
  char buffer[64];
  std::to_chars_result written{};
  if (quotient == std::round(quotient)) {
    written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(std::llround(quotient)));
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, quotient, std::chars_format::fixed, 1);
  }
  return std::string(buffer, written.ptr) + " " + std::string(RateUnitInfo::shortText(unit));
}

std::string ThrottleRate::label() const {
  return label(bitsPerSecond >= megabitSwitchOver ? RateUnit::megabitsPerSecond : RateUnit::kilobytesPerSecond);
}

std::optional<ThrottleRate> ThrottleRate::parse(std::string_view typed) {
  const std::string_view bare = trimmed(typed);
  const std::u32string text = QString::fromUtf8(bare.data(), static_cast<qsizetype>(bare.size())).toStdU32String();
  if (text.empty()) return std::nullopt;

  std::u32string number;
  std::u32string unit;
  bool inNumber = true;
  for (char32_t c : text) {
    if (!inNumber) {
      unit.push_back(c);
    } else if (QChar::isNumber(c) || c == U'.') {
      number.push_back(c);
    } else if (c == U',') {
      number.push_back(U'.');
    } else if (QChar::isSpace(c)) {
      continue;
    } else {
      unit.push_back(c);
      inNumber = false;
    }
  }
  const std::optional<double> value = readDecimal(number);
  if (!value || !(*value > 0)) return std::nullopt;

  const QString unitText = QString::fromStdU32String(unit).trimmed();
  const QString lower = unitText.toLower();
  const double byteFactor = unitText.contains(QLatin1Char('B')) || lower.contains(QLatin1String("byte")) ? 8 : 1;
  const double scale = lower.contains(QLatin1Char('g'))   ? 1e9
                       : lower.contains(QLatin1Char('m')) ? 1e6
                       : lower.contains(QLatin1Char('k')) ? 1e3
                                                          : 1;
  const std::int64_t bits = roundedBits(*value * scale * byteFactor);
  if (bits < minimumBitsPerSecond) return std::nullopt;
  return ThrottleRate(bits);
}

ThrottleRate ThrottleRate::fromSlider(double position) {
  const double clamped = std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
  return ThrottleRate(roundedBits(static_cast<double>(sliderFloorBitsPerSecond) * std::pow(sliderBase, clamped)));
}

double ThrottleRate::sliderPosition() const {
  if (!limits()) return 0;
  const std::int64_t bits = std::clamp(bitsPerSecond, sliderFloorBitsPerSecond, sliderCeilingBitsPerSecond);
  return std::log(static_cast<double>(bits) / static_cast<double>(sliderFloorBitsPerSecond)) / std::log(sliderBase);
}

std::vector<AppThrottleRule> ThrottleConfig::activeRules() const {
  std::vector<AppThrottleRule> active;
  std::copy_if(apps.begin(), apps.end(), std::back_inserter(active),
               [](const AppThrottleRule& rule) { return rule.inForce(); });
  return active;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<ThrottleRate>::write(const ThrottleRate& rate, DateForm) {
  Value v = Value::object();
  v["bitsPerSecond"] = rate.bitsPerSecond;
  return v;
}

ThrottleRate Codec<ThrottleRate>::read(const Reader& r, DateForm) {
  return ThrottleRate::unclamped(r.integer<std::int64_t>("bitsPerSecond"));
}

Value Codec<ThrottleCap>::write(const ThrottleCap& cap, DateForm form) {
  Value v = Value::object();
  v["enabled"] = cap.enabled;
  v["rate"] = Codec<ThrottleRate>::write(cap.rate, form);
  return v;
}

ThrottleCap Codec<ThrottleCap>::read(const Reader& r, DateForm form) {
  return {r.boolean("enabled"), Codec<ThrottleRate>::read(r.object("rate"), form)};
}

Value Codec<AppThrottleRule>::write(const AppThrottleRule& rule, DateForm form) {
  Value v = Value::object();
  v["id"] = rule.id.text();
  v["appKey"] = rule.appKey;
  v["label"] = rule.label;
  v["rate"] = Codec<ThrottleRate>::write(rule.rate, form);
  v["enabled"] = rule.enabled;
  return v;
}

AppThrottleRule Codec<AppThrottleRule>::read(const Reader& r, DateForm form) {
  AppThrottleRule rule;
  rule.id = r.uuid("id");
  rule.appKey = r.string("appKey");
  rule.label = r.string("label");
  rule.rate = Codec<ThrottleRate>::read(r.object("rate"), form);
  rule.enabled = r.boolean("enabled");
  return rule;
}

Value Codec<ThrottleConfig>::write(const ThrottleConfig& config, DateForm form) {
  Value v = Value::object();
  v["cap"] = Codec<ThrottleCap>::write(config.cap, form);
  v["apps"] = Value::array();
  for (const AppThrottleRule& rule : config.apps) v["apps"].push_back(Codec<AppThrottleRule>::write(rule, form));
  v["preferredUnit"] = std::string(RateUnitInfo::rawValue(config.preferredUnit));
  return v;
}

ThrottleConfig Codec<ThrottleConfig>::read(const Reader& r, DateForm form) {
  ThrottleConfig config;
  if (std::optional<Reader> cap = r.optionalObject("cap")) config.cap = Codec<ThrottleCap>::read(*cap, form);
  if (const Value* apps = r.optionalArray("apps"))
    config.apps = readRecords<AppThrottleRule>(*apps, r.describe("apps"), form);
  if (std::optional<RateUnit> unit = r.optionalEnumeration<RateUnit>(
          "preferredUnit", [](const std::string& t) { return RateUnitInfo::fromRawValue(t); })) {
    config.preferredUnit = *unit;
  }
  return config;
}

}  // namespace corvane::json
