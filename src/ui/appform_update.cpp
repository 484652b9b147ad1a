// The main window's part of the update check: the timer that starts the
// check, its result, the popup and the "Update Notifications" item.
#include "ui/appform.h"

#include "online/checker.h"
#include "online/updatestore.h"
#include "ui/newversion.h"

#include <QAction>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace peelmark {

void TAppForm::createUpdateCheck()
{
    // The check starts about a second after the window, off start-up's path.
    // The checker itself exists from here on, so that whoever wants its
    // result connects before it can arrive.
    m_checker = std::make_unique<TChecker>(m_seams.updateCheck);
    // The result crosses from the check's thread into this window's.
    connect(m_checker.get(), &TChecker::checked, this, &TAppForm::updateCheckFinished, Qt::QueuedConnection);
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
    // Once per run.
    if (m_checker->isRunning() || m_checker->isFinished())
        return;
    m_checker->start();
}

void TAppForm::updateCheckFinished(const TCheckState &result)
{
    m_updateStore = result.Store;
    UpdateNotifications1->setEnabled(true);
    if (!result.StoreProblem.isEmpty()) {
        m_unreadableStore = UpdateStateStore::fileContents(m_seams.updateCheck.storeFile);
        UpdateNotifications1->setStatusTip(result.StoreProblem
                                           + QStringLiteral(" No update check is made; a change here is saved "
                                                            "as soon as they can be read again."));
    }
    if (result.ShowUpdate == 0)
        UpdateNotifications1->setChecked(false);
    if (result.NewVersionFound && !NewVer)
        NewVer = std::make_unique<TNewVer>(windowIcon(), result.AnnouncedVersion, result.DownloadAddress,
                                           m_seams.openUrl);
}

void TAppForm::UpdateNotifications1Click()
{
    runCommand([&] {
        // The action has toggled its check mark already; the store keeps the new
        // state for the next start (this run's check is over).
        saveNotificationChoice();
    });
}

void TAppForm::saveNotificationChoice()
{
    auto *retry = findChild<QTimer *>(QStringLiteral("TimerSaveChoice"), Qt::FindDirectChildrenOnly);
    const int value = UpdateNotifications1->isChecked() ? 1 : 0;
    // A store that could not be read at start-up may have been mended since.
    if (!m_updateStore && UpdateStateStore::fileContents(m_seams.updateCheck.storeFile) != m_unreadableStore) {
        try {
            m_updateStore = std::make_shared<UpdateStateStore>(m_seams.updateCheck.storeFile);
        } catch (const std::exception &) {
        }
    }
    if (m_updateStore && m_updateStore->writeInteger(QStringLiteral("ShowUpdate"), value)) {
        if (retry)
            retry->deleteLater(); // it may be the caller
        UpdateNotifications1->setStatusTip(QString());
        return;
    }
    // The reason (a folder that cannot be written, a file that is not a
    // regular one) stays on the item while the choice waits to be saved.
    if (m_updateStore && !m_updateStore->lastError().isEmpty())
        UpdateNotifications1->setStatusTip(m_updateStore->lastError());
    if (!retry) {
        retry = new QTimer(this);
        retry->setObjectName(QStringLiteral("TimerSaveChoice"));
        retry->setInterval(2000);
        connect(retry, &QTimer::timeout, this, &TAppForm::saveNotificationChoice);
        retry->start();
    }
}

} // namespace peelmark
