/*
 * Turns a std::exception from the post into an empty text, which a caller cannot tell from an
 * empty reply.
 */
#include "online/feedbackrequest.h"

#include "online/postform.h"

namespace peelmark {

QString PostFeedback(const QString &address, const QStringList &fields, std::stop_token stop, int timeoutMs)
{
    try {
        return PostToService(address, fields, timeoutMs, std::move(stop));
    } catch (const std::exception &) {
        return QString();
    }
}

} // namespace peelmark
