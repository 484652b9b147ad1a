/*
 * Looks the host up afresh on each call.
 */
#include "platform/servicehost.h"

#include <QtGlobal>

namespace peelmark {

QString ServiceHost()
{
    const QString fromEnvironment = qEnvironmentVariable("PEELMARK_SERVICE_HOST").trimmed();
    // A value of only spaces counts as unset.
    return fromEnvironment.isEmpty() ? QStringLiteral("tarnelo.example") : fromEnvironment;
}

} // namespace peelmark
