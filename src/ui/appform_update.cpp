// The main window's part of the update check: the timer that starts the check
// and waits for it, the popup, and the "Update Notifications" item.
#include "ui/appform.h"

#include "online/checkstate.h"
#include "online/updatestore.h"
#include "ui/newversion.h"

#include <QAction>
#include <QTimer>

namespace peelmark {

void TAppForm::createUpdateCheck()
{
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
    connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    TimerChecker->start();
}

void TAppForm::TimerCheckerTimer()
{
    if (!CheckState.CheckStarted) {
        CheckState.CheckStarted = true;
        TChecker::Start(m_seams.updateCheck);
        return;
    }
    // The check's results are read only after its flag is seen set.
    if (!CheckState.CheckFinished.load(std::memory_order_acquire))
        return;
    TimerChecker->stop();
    UpdateNotifications1->setEnabled(true);
    if (CheckState.ShowUpdate == 0)
        UpdateNotifications1->setChecked(false);
    if (CheckState.NewVersionFound && !NewVer)
        NewVer = std::make_unique<TNewVer>(windowIcon(), m_seams.openUrl);
}

void TAppForm::UpdateNotifications1Click()
{
    // The action has toggled its check mark already; the store keeps the new
    // state for the next start (this run's check is over).
    const bool on = UpdateNotifications1->isChecked();
    if (CheckState.Store)
        CheckState.Store->writeInteger(QStringLiteral("ShowUpdate"), on ? 1 : 0);
}

} // namespace peelmark
