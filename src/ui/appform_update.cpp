// The main window's part of the update check: the timer that starts the check
// and waits for it, the popup, and the "Update Notifications" item.
#include "ui/appform.h"

#include "online/checkstate.h"
#include "online/updatestore.h"
#include "ui/newversion.h"

#include <QAction>

#include <memory>
#include <stdexcept>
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
    if (!CheckState.StoreProblem.isEmpty())
        UpdateNotifications1->setStatusTip(CheckState.StoreProblem
                                           + QStringLiteral(" No update check is made; a change here is saved "
                                                            "as soon as they can be read again."));
    if (CheckState.ShowUpdate == 0)
        UpdateNotifications1->setChecked(false);
    if (CheckState.NewVersionFound && !NewVer)
        NewVer = std::make_unique<TNewVer>(windowIcon(), m_seams.openUrl);
}

void TAppForm::UpdateNotifications1Click()
{
    // The action has toggled its check mark already; the store keeps the new
    // state for the next start (this run's check is over).
    saveNotificationChoice();
}

void TAppForm::saveNotificationChoice()
{
    auto *retry = findChild<QTimer *>(QStringLiteral("TimerSaveChoice"), Qt::FindDirectChildrenOnly);
    const int value = UpdateNotifications1->isChecked() ? 1 : 0;
    // A store that could not be read at start-up may have been mended since.
    std::shared_ptr<UpdateStateStore> store = CheckState.Store;
    if (!store) {
        try {
            store = std::make_shared<UpdateStateStore>(m_seams.updateCheck.storeFile);
        } catch (const std::exception &) {
        }
    }
    if (store && store->writeInteger(QStringLiteral("ShowUpdate"), value)) {
        if (retry)
            retry->deleteLater(); // it may be the caller
        UpdateNotifications1->setStatusTip(QString());
        return;
    }
    if (!retry) {
        retry = new QTimer(this);
        retry->setObjectName(QStringLiteral("TimerSaveChoice"));
        retry->setInterval(2000);
        connect(retry, &QTimer::timeout, this, &TAppForm::saveNotificationChoice);
        retry->start();
    }
}

} // namespace peelmark
