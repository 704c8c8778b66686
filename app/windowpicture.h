#pragma once

#include <QImage>

namespace lxe::app {

// The window's picture, 470 x 352 (images/window.jpg, decoded when the program
// is built), from row `top` down: a QImage over the program's own read-only
// pixels, made without decoding or copying anything. The window and its panel
// (the same picture from 17 px down) share these pixels.
QImage windowPicture(int top = 0);

} // namespace lxe::app
