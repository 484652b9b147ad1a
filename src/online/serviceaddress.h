#pragma once

#include "platform/servicehost.h"

#include <QString>

namespace peelmark {

// The service's addresses without a scheme: the service host and a path.
// Callers post to "https://" + address first and to "http://" + address when
// that fails.
QString CheckAddress(const QString &serviceHost = ServiceHost());     // the update check
QString FeedbackAddress(const QString &serviceHost = ServiceHost());  // the feedback window

// The maker's home page on the service host, "http://" + the host: where the
// update popup leads when the reply names no download address it may use.
QString HomePageAddress(const QString &serviceHost = ServiceHost());

} // namespace peelmark
