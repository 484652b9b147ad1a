#pragma once

#include <QString>

#include <memory>

namespace peelmark {

class UpdateStateStore;

// What one update check found. The check fills it and hands a copy to the
// main window with its `checked` signal; nothing of it is shared.
struct TCheckState {
    bool NewVersionFound = false;     // the update popup is to be shown
    QString AnnouncedVersion;         // as the reply gives it
    QString DownloadAddress;          // as the reply gives it
    int ShowUpdate = 1;               // the stored ShowUpdate as the check read it
    int HowMany = 0;                  // the usage counter as the check wrote it
    QString CheckErrorText;           // the errors of this run, oldest first; shown nowhere
    // The store the check opened; the "Update Notifications" item writes
    // through it once the check has finished. Null when it could not be opened.
    std::shared_ptr<UpdateStateStore> Store;
    // Why the store could not be used, when it could not: the check then sent
    // nothing, as the user's choices (notifications off, the daily limit)
    // could not be known.
    QString StoreProblem;

    // An error was recorded in this run.
    bool CheckFailed() const { return !CheckErrorText.isEmpty(); }
    // Records a non-blank message, separated from earlier ones by two
    // carriage returns.
    void RecordCheckError(const QString &message);
    void ClearCheckErrors();
};

} // namespace peelmark
