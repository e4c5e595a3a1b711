/*
 * Gathers input on two clocks and passes it to the character motor. OnFrame catches jump presses,
 * which could fall between physics steps, and holds them in m_Jump; OnPhysicsStep reads the axes
 * and the crouch key, builds a world move from the camera's directions, calls Move and clears the
 * latch. The camera is looked up at creation and, if that fails, once more at start.
 */
#include "game_b/player/third_person_user_control.h"

#include "game_b/vehicles/game_control.h"
#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/render/camera.h"

namespace lw::game_b {

namespace {

constexpr int kSimple = static_cast<int>(ControlMode::simple);
constexpr int kTouch = static_cast<int>(ControlMode::touch);

}  // namespace

// On failure m_Cam keeps its earlier value, so a transform assigned beforehand stays in use.
bool PELMO_ThirdPersonUserControl::FindCamera() {
  Camera* cam = Camera::Main(engine());
  if (!cam) return false;
  m_Cam = &cam->transform();
  return true;
}

void PELMO_ThirdPersonUserControl::OnCreate() {
  // A main camera built later in the same batch is not created yet; OnStart looks again.
  cameraChecked_ = FindCamera();
  m_Character = GetComponent<PELMO_ThirdPersonCharacter>();
  if (!m_Character)
    log().Error("{}: the user control needs a PELMO_ThirdPersonCharacter on its object", gameObject().Path());
}

void PELMO_ThirdPersonUserControl::OnStart() {
  if (cameraChecked_) return;
  // Set before the second search, so the search and its warning happen at most once here.
  cameraChecked_ = true;
  if (FindCamera()) return;
  log().Warn(
      "Warning: no main camera found. Third person character needs a Camera tagged \"MainCamera\", for "
      "camera-relative controls.");
}

// Asked anew on every frame and physics step, so a change of mode in the hub takes effect without
// a restart.
int PELMO_ThirdPersonUserControl::Mode() {
  const PELMO_GameControl* hub = PELMO_GameControl::Shared(scene()).manager.get();
  if (hub) return static_cast<int>(hub->controlMode);
  if (!warnings_.warned("no-hub"))
    warnings_.Warn(log(), "no-hub",
                   "{}: no input hub (PELMO_GameControl) in the scene; on-foot input is not read",
                   gameObject().Path());
  return 0;
}

void PELMO_ThirdPersonUserControl::OnFrame() {
  // Protects a waiting press. If two frames run before a physics step, the second one's
  // GetButtonDown is false and would overwrite the true from the first.
  if (m_Jump) return;
  const int mode = Mode();
  if (mode == kTouch) {
    // A reference, because taking the press must also clear the shared flag; otherwise one tap
    // would make the character jump again.
    bool& pending = PELMO_GameControl::Shared(scene()).jump;
    if (pending) {
      m_Jump = true;
      pending = false;
    }
  } else if (mode == kSimple) {
    const Input* in = InputOf(engine());
    m_Jump = in && in->GetButtonDown("Jump");
  }
}

void PELMO_ThirdPersonUserControl::OnPhysicsStep() {
  const Input* in = InputOf(engine());
  const int mode = Mode();
  if (mode == kTouch) {
    if (const JoystickAxes* stick = JoystickOf(engine())) {
      h = stick->GetAxis("HorizontalJoystickas");
      v = stick->GetAxis("VerticalJoystickas");
    } else {
      if (!warnings_.warned("no-joystick"))
        warnings_.Warn(log(), "no-joystick", "{}: no on-screen joystick subsystem; the touch move reads 0",
                       gameObject().Path());
      // Without this the last stick position would keep the character walking. A mode that is
      // neither touch nor simple leaves h and v as they were.
      h = v = 0;
    }
  } else if (mode == kSimple) {
    if (in) {
      h = in->GetAxis("Horizontal");
      v = in->GetAxis("Vertical");
    } else {
      h = v = 0;
    }
  }
  if (!in && !warnings_.warned("no-input"))
    warnings_.Warn(log(), "no-input", "{}: no input subsystem; keys and buttons read as released",
                   gameObject().Path());
  const bool crouch = in && in->GetKey("C");

  if (const Transform* cam = m_Cam.get()) {
    const Vec3 f = cam->forward();
    // Dropping the height and normalising keeps full speed under a tilted camera: forward (0,
    // -0.8, 0.6) becomes (0, 0, 1). A camera looking straight down gives a zero vector, so only h
    // still moves the character.
    const Vec3 flat{f.x, 0, f.z};
    m_CamForward = math::Magnitude(flat) > 1e-5 ? flat / math::Magnitude(flat) : kVecZero;
    m_Move = v * m_CamForward + h * cam->right();
  } else {
    m_Move = v * kVecForward + h * kVecRight;
  }

  if (PELMO_ThirdPersonCharacter* character = m_Character.get()) {
    character->Move(m_Move, crouch, m_Jump);
  } else if (!warnings_.warned("no-character")) {
    warnings_.Warn(log(), "no-character", "{}: no character motor to move", gameObject().Path());
  }
  // Cleared even if the motor refused the jump or is absent, so a press in mid-air does not fire
  // on landing.
  m_Jump = false;
}

void PELMO_ThirdPersonUserControl::Describe(ClassBuilder<PELMO_ThirdPersonUserControl>& c) {
  using T = PELMO_ThirdPersonUserControl;
  c.Field("m_Character", &T::m_Character)
      .Field("m_Cam", &T::m_Cam)
      .Field("m_CamForward", &T::m_CamForward)
      .Field("m_Move", &T::m_Move)
      .Field("m_Jump", &T::m_Jump)
      .Field("h", &T::h)
      .Field("v", &T::v);
}

}  // namespace lw::game_b
