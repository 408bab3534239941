#pragma once
// Helpers for tests that run a session against the in-process stand-in
// server on an ephemeral loopback port: event pumping, ticking, the account.

#include "link/Session.h"

#include "StandinServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace zemlar::testkit {

inline const QString Account = QStringLiteral("kvarnoplit");

// Processes events for at least ms milliseconds.
inline void Pump(int ms = 5)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
}

// Ticks the session (pumping events between ticks) until done holds.
inline bool TickUntil(TMonitorSession &session, const std::function<bool()> &done, int maxTicks = 400)
{
    // A loaded machine (tests run side by side with browser processes) may
    // need more time than maxTicks pumps take: go on up to five times that.
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 budgetMs = qint64(maxTicks) * 25;
    for (int i = 0; i < maxTicks || elapsed.elapsed() < budgetMs; ++i) {
        Pump();
        session.Tick();
        if (done())
            return true;
    }
    return false;
}

// A quiet server (no timed channel tests or data) with one account.
inline standin::TConfig QuietServerConfig(const QList<int> &objects = {12, 15, 20})
{
    standin::TConfig config;
    config.ChannelTestIntervalMs = 0;
    config.DataIntervalMs = 0;
    config.KeySeed = 2011; // the same cipher texts in every run
    config.Accounts.clear();
    config.Accounts.insert(Account, standin::TAccount{Account, objects});
    return config;
}

// Session settings for the account on the server's port.
inline TSessionSettings SessionSettingsFor(quint16 port, const QList<int> &objects)
{
    TSessionSettings settings;
    settings.Login = Account;
    settings.Password = Account;
    settings.ServerIP = QStringLiteral("127.0.0.1");
    settings.DataServerPort = port;
    settings.ObjectNumbers = objects;
    return settings;
}

} // namespace zemlar::testkit
