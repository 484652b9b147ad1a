#include "online/checkstate.h"

#include "online/updatestore.h"

namespace peelmark {

TCheckState CheckState;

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

void ResetCheckStateForTesting()
{
    CheckState.CheckStarted = false;
    CheckState.CheckFinished.store(false);
    CheckState.NewVersionFound = false;
    CheckState.AnnouncedVersion.clear();
    CheckState.DownloadAddress.clear();
    CheckState.ShowUpdate = 1;
    CheckState.HowMany = 0;
    CheckState.StoreProblem.clear();
    CheckState.ClearCheckErrors();
    CheckState.Store.reset();
}

} // namespace peelmark
