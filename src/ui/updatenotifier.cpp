#include "ui/updatenotifier.h"

#include "online/checker.h"
#include "online/updatestore.h"
#include "ui/newversion.h"

#include <QAction>
#include <QTimer>

#include <stdexcept>

namespace peelmark {

UpdateNotifier::UpdateNotifier(QAction *item, CheckSeams seams, QIcon icon,
                               std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent)
    , UpdateNotifications1(item)
    , m_seams(std::move(seams))
    , m_icon(std::move(icon))
    , m_openUrl(std::move(openUrl))
    , m_checker(std::make_unique<TChecker>(m_seams))
{
    // The checker exists from here on, so that whoever wants its result
    // connects before it can arrive, and after this, which handles it first.
    connect(m_checker.get(), &TChecker::checked, this, &UpdateNotifier::checkFinished);
    // The check starts about a second after the window, off start-up's path.
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    TimerChecker->setSingleShot(true);
    connect(TimerChecker, &QTimer::timeout, this, &UpdateNotifier::TimerCheckerTimer);
    connect(UpdateNotifications1, &QAction::triggered, this, &UpdateNotifier::UpdateNotifications1Click);
    TimerChecker->start();
}

UpdateNotifier::~UpdateNotifier() = default;

void UpdateNotifier::TimerCheckerTimer()
{
    // Once per run.
    m_checker->start();
}

void UpdateNotifier::checkFinished(const TCheckState &result)
{
    m_updateStore = result.Store;
    UpdateNotifications1->setEnabled(true);
    if (!result.StoreProblem.isEmpty()) {
        m_unreadableStore = UpdateStateStore::fileContents(m_seams.storeFile);
        UpdateNotifications1->setStatusTip(result.StoreProblem
                                           + QStringLiteral(" No update check is made; a change here is saved "
                                                            "as soon as they can be read again."));
    }
    if (result.ShowUpdate == 0)
        UpdateNotifications1->setChecked(false);
    if (result.NewVersionFound && !NewVer)
        NewVer = std::make_unique<TNewVer>(m_icon, result.AnnouncedVersion, result.DownloadAddress, m_openUrl);
}

void UpdateNotifier::UpdateNotifications1Click()
{
    // The item has toggled its check mark already; the store keeps the new
    // state for the next start (this run's check is over).
    saveNotificationChoice();
}

void UpdateNotifier::saveNotificationChoice()
{
    const int value = UpdateNotifications1->isChecked() ? 1 : 0;
    // A store that could not be read at start-up may have been mended since.
    if (!m_updateStore && UpdateStateStore::fileContents(m_seams.storeFile) != m_unreadableStore) {
        try {
            m_updateStore = std::make_shared<UpdateStateStore>(m_seams.storeFile);
        } catch (const std::exception &) {
            // Still unreadable: the retry below tries again.
        }
    }
    // The lock is tried once: while another copy of the program writes the
    // store, the retry below saves the choice, and the window never waits.
    if (m_updateStore && m_updateStore->tryWriteInteger(QStringLiteral("ShowUpdate"), value)) {
        if (m_retry) {
            m_retry->deleteLater(); // it may be the caller
            m_retry = nullptr;
        }
        UpdateNotifications1->setStatusTip(QString());
        return;
    }
    // The reason (a folder that cannot be written, a file that is not a
    // regular one, a lock another copy holds) stays on the item while the
    // choice waits to be saved.
    if (m_updateStore && !m_updateStore->lastError().isEmpty())
        UpdateNotifications1->setStatusTip(m_updateStore->lastError());
    if (!m_retry) {
        m_retry = new QTimer(this);
        m_retry->setInterval(2000);
        connect(m_retry, &QTimer::timeout, this, &UpdateNotifier::saveNotificationChoice);
        m_retry->start();
    }
}

} // namespace peelmark
