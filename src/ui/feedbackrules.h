#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

// The rules of the feedback window, free of widgets.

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

} // namespace peelmark
