// What the embedded web engine (Chromium inside Qt WebEngine) needs before a
// program can show a web view. Call prepareWebEngine() in main(), before the
// QApplication exists, in every program that shows one (the app and the test
// programs of the login pages):
//
//   - Qt::AA_ShareOpenGLContexts: the engine renders through a context shared
//     with the application's; it must be set before the QApplication.
//   - As root, Chromium refuses to start with its sandbox ("Running as root
//     without --no-sandbox is not supported") and the page never loads, so
//     the sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1) for root
//     only; an ordinary user keeps it.
//   - Under the offscreen platform and without a GPU nothing else is needed:
//     the engine falls back to software rendering by itself (it prints "No
//     suitable graphics backend found", which is harmless), and grabbing the
//     view gives the drawn page.
//
// Variables already set by the caller are left as they are.
#pragma once

namespace platform {

void prepareWebEngine();

} // namespace platform
