#pragma once
// One screen of the Map section for the screenshot command: its own environment and section model,
// the section's view at 1200 x 820, and both let go after the view. The Map's and the local
// network's screens are made with it.

#include <functional>
#include <memory>

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/map/MapSectionModel.hpp"

namespace corvane {

struct MapSectionScreen {
  QString name;  // without the appearance's suffix
  // The screen's environment, made when the screen is staged.
  std::function<std::unique_ptr<MapEnvironment>()> environment;
  // Runs on the fresh model before its view is loaded (the view kind, the look).
  std::function<void(MapSectionModel&)> choose;
  // Runs once the view is shown, to bring it to the state the picture shows; may be empty.
  std::function<void(MapSectionModel&, ScreenStage&)> ready;
  // The view draws the Mini Earth (Qt Quick 3D).
  bool needs3D = false;
};

// Registers `screen` for one appearance, named with "-light" or "-dark".
void addMapSectionScreen(ScreenRegistry& registry, MapSectionScreen screen, bool dark);

}  // namespace corvane
