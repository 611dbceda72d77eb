// The pop-up rule of the new-window path: one user gesture allows one
// hand-out. A press of a key or pointer button in the view gives the
// allowance, the first new-window request that uses it takes it, and every
// other request of the same gesture (a handler calling window.open fifty
// times) finds none. Allowances do not add up: presses that opened nothing
// leave one allowance, not many.
#pragma once

#include <utility>

namespace kestrel::gtk {

class UserGestureAllowance {
 public:
  void grant() { available_ = true; }
  // True once per grant.
  bool take() { return std::exchange(available_, false); }

 private:
  bool available_ = false;
};

}  // namespace kestrel::gtk
