#pragma once

#include "experiencechart.h"
#include "result.h"

#include <QSize>
#include <string>

// The plot program's picture of the chart (chart/), drawn with the chart's
// names as the command line's own.
namespace lxe::cli {

using namespace lxe::chart;

// Renders to a PNG or SVG file, chosen by the path's ending (.png, .svg),
// written through a temporary file that replaces `path` only when complete.
// The title and labels are drawn as shownText shows them: no control
// character reaches the picture.
Result<void> writeCurve(const Curve& curve, const QSize& size, const std::string& path);

} // namespace lxe::cli
