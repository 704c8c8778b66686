#include "windowpicture.h"

#include "windowpixels.h"

#include <algorithm>

namespace lxe::app {

QImage windowPicture(int top) {
    top = std::clamp(top, 0, windowpixels::kHeight);
    // A QImage over const data never writes to them: it copies them first if
    // it is ever changed.
    return QImage(windowpixels::kPixels + top * windowpixels::kBytesPerLine, windowpixels::kWidth,
                  windowpixels::kHeight - top, windowpixels::kBytesPerLine, windowpixels::kFormat);
}

} // namespace lxe::app
