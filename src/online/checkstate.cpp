/*
 * Keeps a run's errors as one text; blank messages are dropped, since any text marks the check as
 * failed.
 */
#include "online/checkstate.h"

namespace peelmark {

void TCheckState::RecordCheckError(const QString &message)
{
    if (message.trimmed().isEmpty())
        return;
    if (!CheckErrorText.isEmpty())
        CheckErrorText += QStringLiteral("\r\r");
    CheckErrorText += message;
}

void TCheckState::ClearCheckErrors()
{
    CheckErrorText.clear();
}

} // namespace peelmark
