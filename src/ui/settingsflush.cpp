#include "ui/settingsflush.h"

#include "settings/settingsstore.h"

#include <QTimer>

#include <exception>
#include <utility>

namespace peelmark {

namespace {

// How often a lock held by another program is tried again, and how long
// after the first try the write is given up: as long as a waiting flush
// waits. In milliseconds.
constexpr int kRetryMs = 200;
constexpr int kGiveUpMs = 5000;

} // namespace

SettingsFlush::SettingsFlush(SettingsStore *store, ErrorHandler onError, QObject *parent)
    : QObject(parent), m_store(store), m_onError(std::move(onError)), m_retry(new QTimer(this)), m_giveUpMs(kGiveUpMs)
{
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, &SettingsFlush::attempt);
}

SettingsFlush::~SettingsFlush() = default;

void SettingsFlush::setTiming(int retryMs, int giveUpMs)
{
    m_retry->setInterval(retryMs);
    m_giveUpMs = giveUpMs;
}

void SettingsFlush::request()
{
    if (isPending())
        return;
    m_deadline.setRemainingTime(m_giveUpMs);
    attempt();
}

bool SettingsFlush::isPending() const
{
    return m_retry->isActive();
}

void SettingsFlush::attempt()
{
    QString held;
    try {
        if (m_store->tryFlush(&held)) {
            m_retry->stop();
            return;
        }
    } catch (const std::exception &error) {
        m_retry->stop();
        report(QString::fromUtf8(error.what()));
        return;
    }
    if (m_deadline.hasExpired()) {
        m_retry->stop();
        report(held);
        return;
    }
    if (!m_retry->isActive())
        m_retry->start();
}

void SettingsFlush::report(const QString &message)
{
    if (m_onError)
        m_onError(message);
}

} // namespace peelmark
