#pragma once
// The key code the pages' key handlers take.

class QKeyEvent;

namespace quillon::gui {

// The Enter key's code: Enter, also on the keypad.
constexpr int EnterKey = 13;

// The event's key, with both Enter keys as EnterKey.
int keyCode(const QKeyEvent* event);

} // namespace quillon::gui
