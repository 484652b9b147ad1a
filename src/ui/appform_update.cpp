// The main window's part of the update check: the timer that starts the
// check, its result, the popup and the "Update Notifications" item.
#include "ui/appform.h"

#include "online/checker.h"
#include "online/updatestore.h"
#include "ui/newversion.h"

#include <QAction>
#include <QTimer>

namespace peelmark {

void TAppForm::createUpdateCheck()
{
    // The check starts about a second after the window, off start-up's path.
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    TimerChecker->setSingleShot(true);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
    connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    TimerChecker->start();
}

void TAppForm::TimerCheckerTimer()
{
    if (m_checker)
        return;
    m_checker = std::make_unique<TChecker>(m_seams.updateCheck);
    // The result crosses from the check's thread into this window's.
    connect(m_checker.get(), &TChecker::checked, this, &TAppForm::updateCheckFinished, Qt::QueuedConnection);
    m_checker->start();
}

void TAppForm::updateCheckFinished(const TCheckState &result)
{
    m_updateStore = result.Store;
    UpdateNotifications1->setEnabled(true);
    if (result.ShowUpdate == 0)
        UpdateNotifications1->setChecked(false);
    if (result.NewVersionFound && !NewVer)
        NewVer = std::make_unique<TNewVer>(windowIcon(), result.AnnouncedVersion, result.DownloadAddress,
                                           m_seams.openUrl);
}

void TAppForm::UpdateNotifications1Click()
{
    // The action has toggled its check mark already; the store keeps the new
    // state for the next start (this run's check is over).
    const bool on = UpdateNotifications1->isChecked();
    if (m_updateStore)
        m_updateStore->writeInteger(QStringLiteral("ShowUpdate"), on ? 1 : 0);
}

} // namespace peelmark
