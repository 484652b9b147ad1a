#pragma once

#include <QString>
#include <QStringList>

#include <stop_token>

namespace peelmark {

// The rules of the feedback window, free of widgets.

// Time-out of each feedback request, for the connection and for each wait
// for data (milliseconds).
inline constexpr int kFeedbackTimeoutMs = 3000;

enum class FeedbackChoice { None, Like, Dislike };

// The phrase the service receives for a choice: the English phrase, followed
// by " (" + the shown caption + ")" when the interface shows it translated.
QString ChoicePhrase(const QString &english, const QString &caption);

// The "feedback=" value: the chosen phrase and a carriage return, then the
// message. `message` is the memo text already trimmed.
QString FeedbackMessage(FeedbackChoice choice, const QString &likePhrase, const QString &dislikePhrase,
                        const QString &message);

// Whether `address` (already trimmed) is a plausible e-mail address: a local
// part of letters, digits and "_.+-", an "@", a domain with at least one dot
// after its first label, ending in a letter or digit.
bool IsValidEmailAddress(const QString &address);

// The form fields of one feedback request, in wire order; "email=" only when
// `email` is not empty.
QStringList FeedbackFields(const QString &appTitle, const QString &appVersion, const QString &message,
                           const QString &email);

// Whether the service's reply says the feedback arrived: its lines, rejoined
// with CR LF and trimmed, are exactly "OK".
bool IsFeedbackDelivered(const QString &reply);

// Posts `fields` to "https://" + `address`, and to "http://" + `address` when
// the secure attempt fails, within both attempts' time-outs and a second in
// all. Returns the reply, or an empty text when both attempts fail or `stop`
// is requested; the errors themselves are not reported. Blocks its thread.
QString PostFeedback(const QString &address, const QStringList &fields, int timeoutMs = kFeedbackTimeoutMs,
                     std::stop_token stop = {});

} // namespace peelmark
