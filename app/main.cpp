#include "platform/engine.h"

int main() {
  lw::Engine engine;
  for (int f = 0; f < 60; ++f) engine.RunFrame(f / 60.0);
  return 0;
}
