#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace peelmark {

class PostForm;

// Time-outs of the service's two requests, for the connection and for each
// wait for data (milliseconds).
inline constexpr int kCheckTimeoutMs = 10000;
inline constexpr int kFeedbackTimeoutMs = 3000;

// How long a ServiceRequest may take in all: both attempts' time-outs and a second.
std::chrono::milliseconds ServiceDeadline(int timeoutMs);

// A request to the service, by its rule: "https://" + `address` first and,
// when that fails, "http://" + `address`, both within
// ServiceDeadline(timeoutMs) from start(). A reply from the first attempt,
// whatever it says, ends the request. Each attempt is a PostForm on the
// event loop, with its time-outs, reply limit and single host.
//
// After start(), `finished` or `failed` follows from the event loop, unless
// the request is abandoned first (cancel(), destroying it, the application's
// quitting): it then closes its connection at once and reports nothing. A
// receiver may delete the request from any of its slots.
class ServiceRequest : public QObject
{
    Q_OBJECT

public:
    // `address` is the service address without a scheme (CheckAddress, FeedbackAddress).
    ServiceRequest(QString address, QStringList fields, int timeoutMs, QObject *parent = nullptr);
    ~ServiceRequest() override;

    // Starts the secure attempt; a second call does nothing.
    void start();
    // Abandons the request at once; nothing is reported afterwards.
    void cancel();
    // Started, and neither reported nor abandoned.
    bool isRunning() const;

Q_SIGNALS:
    // The secure attempt failed with the client's `message`; the plain
    // attempt follows, unless a receiver abandons the request here.
    void secureFailed(const QString &message);
    void finished(const QString &reply);
    // Both attempts failed; `message` is the plain attempt's.
    void failed(const QString &message);

private:
    void attempt(const QString &scheme);
    // Lets go of the attempt that has just reported.
    void retireAttempt();
    void secureAttemptFailed(const QString &message);
    void attemptFinished(const QString &reply);
    void plainAttemptFailed(const QString &message);

    QString m_address;
    QStringList m_fields;
    int m_timeoutMs;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_started = false;
    bool m_abandoned = false;
    std::unique_ptr<PostForm> m_attempt;
};

} // namespace peelmark
