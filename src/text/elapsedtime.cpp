/*
 * Builds the seconds text from whole and remainder parts of a millisecond count.
 */
#include "text/elapsedtime.h"

#include <QLocale>

namespace peelmark {

QString FormatSeconds(quint32 milliseconds)
{
    // Padding keeps 16 ms as "016", not "16".
    return QString::number(milliseconds / 1000) + QLocale().decimalPoint()
           + QStringLiteral("%1").arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace peelmark
