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

} // namespace peelmark
