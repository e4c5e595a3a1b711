/*
 * Publishes one traffic manager for the scene through a static reference, reloads the scene on R
 * and measures the frame rate for a status overlay. Creation claims the reference and takes the
 * player from the camera. Each frame feeds the meter, and the label pass prints the last rate
 * beside the vehicle and human counts, which this code only reads.
 */
#include "game_b/world/ai_controller.h"

#include "platform/input/input.h"
#include "platform/scene/scene_loading.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

#include <cmath>

namespace lw::game_b {

void PELMO_AIContoller::OnCreate() {
  if (PELMO_PlayerCamera* cam = playerCamera.get()) {
    player = &cam->transform();
  } else {
    log().Warn("{}: no player camera; traffic has nobody to brake for", gameObject().name());
  }
  manager = this;
}

void PELMO_AIContoller::OnDestroy() {
  // With two managers alive, the one created last holds the reference, so an earlier one that goes
  // away must not clear it.
  if (manager.get() == this) manager = nullptr;
}

void PELMO_AIContoller::OnFrame() {
  if (const Input* in = InputOf(engine()); in && in->GetKeyDown("r")) {
    if (SceneLoader* loader = SceneLoaderOf(engine())) {
      const std::string name = loader->activeSceneName();
      loader->LoadScene(name);
    } else {
      log().Warn("{}: R pressed but there is no scene loader to reload the scene", gameObject().name());
    }
  }
  // Tested after the reload key, so R works with the overlay hidden.
  if (!showStatus) return;
  // A meter with no rate measures nothing (and never divides by it).
  if (!(updateRate > 0) || !std::isfinite(updateRate)) return;
  const double interval = 1 / updateRate;
  ++frameCount;
  dt += time().frameTime();
  if (dt > interval) {
    fps = frameCount / dt;
    frameCount = 0;
    dt -= interval;
    while (dt > interval) dt -= interval;  // a long frame does not leave a backlog
  }
}

std::string PELMO_AIContoller::VehiclesText() const {
  return fmt::format("Max Vehicles: {}/{}", currentVehicles, maxVehicles);
}

std::string PELMO_AIContoller::HumansText() const {
  return fmt::format("Max Humans: {}/{}", currentHumans, maxHumans);
}

std::string PELMO_AIContoller::FpsText() const {
  // Same test as the meter's: without it a rate measured earlier would stay on screen. The empty
  // text makes the overlay skip the line.
  if (!(updateRate > 0) || !std::isfinite(updateRate)) return {};
  return fmt::format("FPS: {:.1f}", fps);
}

void PELMO_AIContoller::OnLabels() {
  UiSystem* ui = UiOf(engine());
  if (!showStatus || !ui || !ui->developerView) return;
  const Input* in = InputOf(engine());
  const double screenH = in ? in->screenSize().y : 720;
  // Placed from the top of the screen; the UI's origin is at the bottom.
  auto label = [&](double y, std::string text) {
    // On a screen 720 high, y = 30 gives a rectangle at 720 - 30 - 20 = 670.
    if (!text.empty()) ui->Label({10, screenH - y - 20, 200, 20}, kBlack, std::move(text));
  };
  label(30, VehiclesText());
  label(60, HumansText());
  label(100, FpsText());
}

void PELMO_AIContoller::Describe(ClassBuilder<PELMO_AIContoller>& c) {
  c.Field("showStatus", &PELMO_AIContoller::showStatus)
      .Field("maxVehicles", &PELMO_AIContoller::maxVehicles)
      .Field("maxHumans", &PELMO_AIContoller::maxHumans)
      .Field("currentVehicles", &PELMO_AIContoller::currentVehicles)
      .Field("currentHumans", &PELMO_AIContoller::currentHumans)
      .Field("player", &PELMO_AIContoller::player)
      .Field("fps", &PELMO_AIContoller::fps)
      .Field("updateRate", &PELMO_AIContoller::updateRate);
}

}  // namespace lw::game_b
