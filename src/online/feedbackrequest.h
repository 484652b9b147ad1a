#pragma once

#include <QString>
#include <QStringList>

#include <stop_token>

namespace peelmark {

// Time-out of each feedback request, for the connection and for each wait
// for data (milliseconds).
inline constexpr int kFeedbackTimeoutMs = 3000;

// Posts `fields` to "https://" + `address`, and to "http://" + `address` when
// the secure attempt fails. Returns the reply, or an empty text when both
// attempts fail or `stop` is requested; the errors themselves are not
// reported. Blocks its thread until then; a stop request ends the wait at once.
QString PostFeedback(const QString &address, const QStringList &fields, std::stop_token stop = {},
                     int timeoutMs = kFeedbackTimeoutMs);

} // namespace peelmark
