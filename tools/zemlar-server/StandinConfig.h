#pragma once
// Settings of the stand-in monitoring server and their command line.

#include "StandinRoute.h"

#include <QFlags>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zemlar::standin {

struct TAccount {
    QString Password;
    QList<int> Objects; // object numbers of this account
};

enum class TFault {
    WrongProof = 1,      // the login proof is enciphered with a wrong key
    Silence = 2,         // no channel tests, data or connection events after the login
    Garbage = 4,         // lines the client must drop, mixed into the session
    CloseAfterLogin = 8, // the connection is closed right after the version line
    SkipProof = 16,      // no "auth|grb": the session key comes right after the login request
};
Q_DECLARE_FLAGS(TFaults, TFault)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFaults)

struct TConfig {
    QHostAddress ListenAddress = QHostAddress::LocalHost;
    quint16 Port = 0; // 0: any free port
    int ServerVersion = 2;
    QMap<QString, TAccount> Accounts{{QStringLiteral("kvarnoplit"), {QStringLiteral("kvarnoplit"), {12, 15, 20}}}};
    int ChannelTestIntervalMs = 15000;   // 0: none
    int DataIntervalMs = 1000;           // per object; 0: none
    int ConnectionEventIntervalMs = 0;   // one object goes off or on line; 0: none
    int PhotoStepMs = 500;               // between the tickets of one photo
    int PhotoBlocks = 4;
    int CamerasPerObject = 2;
    quint32 Seed = 2011;
    // Set: each connection draws its keys from this seed and its number, so
    // a test sees the same cipher texts in every run (a session key under
    // which a line's cipher text holds CR LF cuts that line on the wire).
    // 0: keys from the system's secure source.
    quint32 KeySeed = 0;
    TRouteOptions Route;
    // The routes start at midnight this many days back (today counting as
    // one), where the stand-in archive's day files start; 0: each route
    // starts with its first record.
    int ArchiveDays = 0;
    QString ArchiveFolder; // set: write the archive's day files there and end
    // Set: each shot's photo is written there as <object>/<yyyymmddhhnnss>_<camera>.jpg
    // (the stand-in archive's folder) before its last transfer ticket.
    QString PhotoFolder;
    TFaults Faults;
    bool Verbose = false; // the program prints every line
};

// "login:password" or "login:password:12,15,20". Without objects the account
// gets 12, 15 and 20. False for an empty login, a "|" in either part or an
// object number outside 1…100000.
bool ParseAccount(const QString &text, QString &login, TAccount &account);

// One account per line as for ParseAccount; blank lines and lines starting
// with "#" are skipped. The file is UTF-8.
bool LoadAccounts(const QString &fileName, QMap<QString, TAccount> &accounts, QString &error);

enum class TCommandLineResult { Run, Help, Error };

// Reads the program's arguments (the program name first) into config.
TCommandLineResult ParseCommandLine(const QStringList &arguments, TConfig &config, QString &error);
QString HelpText();

// "listening" line printed once the server is up.
QString ListeningText(const QHostAddress &address, quint16 port);

} // namespace zemlar::standin
