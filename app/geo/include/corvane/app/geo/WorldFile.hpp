#pragma once
// Our world file: the countries' outlines (simplified from Debian's gmt-dcw at build time), their
// centres, the land mask and the dot grid the map draws. Written by the build's converter and read
// by the map; a file that does not read whole is refused with a sentence. Any thread.
//
// Layout, little-endian: "CVWLD001"; u32 countries, each: two code letters, f32 centre lon and lat,
// u32 rings, each: u32 points and that many f32 lon, lat pairs; u32 mask width (720) and height
// (360), then width x height bytes (0 sea to 255 land), rows from the north pole, columns east
// from -180; u32 dots and that many f32 lon, lat pairs. Nothing after.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/app/geo/GeoCoord.hpp"

namespace corvane {

struct WorldCountry {
  std::string code;  // ISO 3166 alpha-2
  GeoCoord centre;
  std::vector<std::vector<GeoCoord>> rings;
  bool operator==(const WorldCountry&) const = default;
};

struct WorldFile {
  static constexpr int maskWidth = 720, maskHeight = 360;
  std::vector<WorldCountry> countries;
  std::vector<float> mask;  // maskWidth x maskHeight, 0 to 1; empty: no land known
  std::vector<GeoCoord> dots;
  bool operator==(const WorldFile&) const = default;

  const WorldCountry* country(const std::string& code) const;
};

std::string encodeWorldFile(const WorldFile& world);
std::expected<WorldFile, std::string> decodeWorldFile(const std::string& bytes);
std::expected<WorldFile, std::string> readWorldFile(const std::filesystem::path& path);

// Bilinear sample of a land mask at a point: 0 for a mask not of 720 x 360 values.
double sampleMask(const std::vector<float>& mask, double lon, double lat);

}  // namespace corvane
