#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace peelmark {

class SettingsStore;

// Puts the settings store's changes on disk from the window's thread without
// ever making it sleep. The store's lock is tried once; while another copy of
// the program holds it, the write is tried again from a timer (every 200 ms)
// until a few seconds (5) have passed since the first try, and then the same
// "held by another program" error as a waiting flush is reported. Changes
// made meanwhile go with the next write.
//
// Every error goes to `onError`, never out as an exception: the timer's slot
// must not throw, and request() reports the same way so that the caller has
// one road for failures.
class SettingsFlush final : public QObject
{
public:
    using ErrorHandler = std::function<void(const QString &message)>;

    // `store` must outlive this object.
    SettingsFlush(SettingsStore *store, ErrorHandler onError, QObject *parent = nullptr);
    // A write still waiting for the lock is dropped, never made here: the
    // window is going, and a settings file removed on purpose (Reset to
    // Defaults) must not come back.
    ~SettingsFlush() override;

    // How often the lock is tried again and after how long the write is
    // given up, in milliseconds.
    void setTiming(int retryMs, int giveUpMs);

    // Writes the store's changes now, or later when another program holds
    // the lock. A write already waiting takes the new changes along and
    // keeps its own deadline.
    void request();

    // Whether a write waits for the lock.
    bool isPending() const;

private:
    void attempt();
    void report(const QString &message);

    SettingsStore *m_store;
    ErrorHandler m_onError;
    QTimer *m_retry;
    int m_giveUpMs;
    QDeadlineTimer m_deadline;
};

} // namespace peelmark
