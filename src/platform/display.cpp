/*
 * On Linux a variable set but empty counts as missing; elsewhere a display is assumed.
 */
#include "platform/display.h"

#include <QtGlobal>

namespace peelmark {

bool DisplayNamed()
{
#if defined(Q_OS_LINUX)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace peelmark
