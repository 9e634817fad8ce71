// Grabs a widget to "<NIMBALIGHT_SCREENSHOTS>/<name>.png" (the build tree's
// tests/screenshots unless set), for a person to look at. Returns the path.
#pragma once

#include <QString>

class QImage;
class QWidget;

namespace testsupport {

QString saveScreenshot(QWidget* widget, const QString& name);

// What the window system shows of a top-level window (its flushed pixels,
// where a grab of the widget would paint it afresh), saved the same way.
QImage saveWindowScreenshot(QWidget* window, const QString& name);

} // namespace testsupport
