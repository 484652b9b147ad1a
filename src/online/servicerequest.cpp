/*
 * Runs one request as up to two PostForm attempts in turn, both held to the single deadline set in
 * start(). Each handler retires its attempt before it emits, so isRunning() is already false when
 * a receiver hears the outcome. Only a failed secure attempt leads on to another.
 */
#include "online/servicerequest.h"

#include "online/postform.h"

#include <QPointer>

namespace peelmark {

std::chrono::milliseconds ServiceDeadline(int timeoutMs)
{
    // Widened to 64 bits before doubling, so a large time-out cannot overflow int; 10000 gives
    // 21000 ms.
    return std::chrono::milliseconds(2 * qint64(timeoutMs) + 1000);
}

ServiceRequest::ServiceRequest(QString address, QStringList fields, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_fields(std::move(fields))
    , m_timeoutMs(timeoutMs)
{
}

// Defined here, where PostForm is a complete type, as the unique_ptr's deletion needs.
ServiceRequest::~ServiceRequest() = default;

void ServiceRequest::start()
{
    if (m_started)
        return;
    m_started = true;
    m_deadline = std::chrono::steady_clock::now() + ServiceDeadline(m_timeoutMs);
    attempt(QStringLiteral("https://"));
}

void ServiceRequest::cancel()
{
    // Also before start(): an abandoned request is never made.
    m_started = true;
    // secureAttemptFailed reads this after its signal, when m_attempt is already empty and
    // resetting it stops nothing.
    m_abandoned = true;
    m_attempt.reset();
}

bool ServiceRequest::isRunning() const
{
    return m_attempt && m_attempt->isRunning();
}

void ServiceRequest::attempt(const QString &scheme)
{
    const bool secure = scheme == u"https://";
    m_attempt = std::make_unique<PostForm>(scheme + m_address, m_fields, m_timeoutMs, m_deadline);
    connect(m_attempt.get(), &PostForm::finished, this, &ServiceRequest::attemptFinished);
    connect(m_attempt.get(), &PostForm::failed, this,
            secure ? &ServiceRequest::secureAttemptFailed : &ServiceRequest::plainAttemptFailed);
    m_attempt->start();
}

void ServiceRequest::retireAttempt()
{
    // It is still sending the signal that brought us here; it has closed its
    // connection already.
    m_attempt->disconnect(this);
    m_attempt.release()->deleteLater();
}

void ServiceRequest::secureAttemptFailed(const QString &message)
{
    retireAttempt();
    // A slot may delete this object, so m_abandoned is read only if the pointer still holds.
    const QPointer<ServiceRequest> alive(this);
    Q_EMIT secureFailed(message);
    if (alive && !m_abandoned)
        attempt(QStringLiteral("http://"));
}

void ServiceRequest::attemptFinished(const QString &reply)
{
    retireAttempt();
    Q_EMIT finished(reply);
}

void ServiceRequest::plainAttemptFailed(const QString &message)
{
    retireAttempt();
    Q_EMIT failed(message);
}

} // namespace peelmark
