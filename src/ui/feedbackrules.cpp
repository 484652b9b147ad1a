#include "ui/feedbackrules.h"

#include "strip/pcrepattern.h"
#include "text/whitespace.h"

namespace peelmark {

QString ChoicePhrase(const QString &english, const QString &caption)
{
    if (caption == english)
        return english;
    return english + QStringLiteral(" (") + caption + u')';
}

QString FeedbackMessage(FeedbackChoice choice, const QString &likePhrase, const QString &dislikePhrase,
                        const QString &message)
{
    switch (choice) {
    case FeedbackChoice::Like:
        return likePhrase + u'\r' + message;
    case FeedbackChoice::Dislike:
        return dislikePhrase + u'\r' + message;
    case FeedbackChoice::None:
        break;
    }
    return message;
}

bool IsValidEmailAddress(const QString &address)
{
    // Letters are listed in both cases, so the pattern is compiled with case.
    // The callers trim the address, so "$" never meets a final line break.
    static const PcrePattern pattern(
        u"^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$", PcrePattern::NoOptions);
    PcreMatcher matcher(pattern, address);
    qsizetype start = 0;
    qsizetype end = 0;
    return matcher.find(0, start, end);
}

QStringList FeedbackFields(const QString &appTitle, const QString &appVersion, const QString &message,
                           const QString &email)
{
    QStringList fields{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + appTitle,
                       QStringLiteral("version=") + appVersion, QStringLiteral("feedback=") + message};
    if (!email.isEmpty())
        fields << QStringLiteral("email=") + email;
    return fields;
}

bool IsFeedbackDelivered(const QString &reply)
{
    // A second line, or anything else, leaves more than the two letters.
    return TrimControls(reply) == u"OK";
}

} // namespace peelmark
