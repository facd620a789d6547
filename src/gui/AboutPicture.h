#pragma once
// Quillon's About picture: a quill over an open page, drawn at start-up
// and reduced to sixteen greys.

#include <QImage>

namespace quillon::gui {

// A 320 x 320 indexed image with a palette of sixteen greys.
QImage makeAboutPicture();

} // namespace quillon::gui
