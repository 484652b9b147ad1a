/*
 * Builds the service's addresses by appending a fixed path to the given host; only the home page
 * gets a scheme.
 */
#include "online/serviceaddress.h"

namespace peelmark {

QString CheckAddress(const QString &serviceHost)
{
    return serviceHost + QStringLiteral("/php/check2.php");
}

QString FeedbackAddress(const QString &serviceHost)
{
    return serviceHost + QStringLiteral("/php/feedback.php");
}

QString HomePageAddress(const QString &serviceHost)
{
    return QStringLiteral("http://") + serviceHost;
}

} // namespace peelmark
