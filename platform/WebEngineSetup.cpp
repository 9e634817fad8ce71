#include "platform/WebEngineSetup.h"

#include <QCoreApplication>

#include <cstdlib>
#include <unistd.h>

// Chromium frees some objects through a base-class pointer whose sized
// delete names the base's size; AddressSanitizer reports that at the first
// page load ("new-delete-type-mismatch" inside libQt6WebEngineCore) and stops
// the program. That one check is off in programs that link the web view;
// every other memory check stays on. Options given in ASAN_OPTIONS are read
// after these and win.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

namespace platform {

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

} // namespace platform
