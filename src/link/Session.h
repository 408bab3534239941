#pragma once
// The conversation with the monitoring server: connect, login handshake,
// the 500 ms collection and dispatch of received lines, the channel test and
// the watchdog. It decides; the window only shows what it reports.

#include "link/DataRecord.h"
#include "link/ObjectStatus.h"
#include "link/TCPClientThread.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace zemlar {

struct TSessionSettings {
    QString Login;
    QString Password;
    QString ServerIP;
    int DataServerPort = 0;
    QList<int> ObjectNumbers; // configured objects, by index
};

// Images of the channel cell.
enum TChannelImage { ciOff = 0, ciRed = 1, ciOn = 2 };

class TMonitorSession : public QObject {
    Q_OBJECT
public:
    static constexpr int TickIntervalMs = 500;
    static constexpr int WatchdogLimit = 90;
    static constexpr int ChallengeDigits = 32;

    explicit TMonitorSession(QObject *parent = nullptr);
    ~TMonitorSession() override;

    void SetSettings(const TSessionSettings &settings) { FSettings = settings; }
    const TSessionSettings &Settings() const { return FSettings; }

    // The question after a failed connect or a lost link; true means Yes.
    void SetAskReconnect(std::function<bool()> ask) { FAskReconnect = std::move(ask); }
    // Runs the whole connect flow after the watchdog's Yes; by default ConnectToServer.
    void SetReconnectFlow(std::function<void()> flow) { FReconnectFlow = std::move(flow); }
    // With false, the owner calls Tick() itself (tests); the timer never runs.
    void SetTimerDriven(bool on) { FTimerDriven = on; }
    // Source of the login challenge; by default 32 random digits per connect.
    void SetChallengeSource(std::function<QString()> source) { FChallengeSource = std::move(source); }
    // Connect timeout of the socket thread; tests shorten it.
    void SetConnectTimeout(int ms) { FConnectTimeoutMs = ms; }

    void ConnectToServer();
    // Forgets the last session and takes a new login challenge: a session key
    // is then accepted only after this server's proof. ConnectToServer starts
    // with it; tests and the fuzz target drive the dispatcher from here
    // without a socket.
    void StartHandshake();
    // Stops and frees the connection without any report (the user's Disconnect).
    void Disconnect();
    // One tick of the message timer (GetClientMessageTimerTimer).
    void Tick();

    // Enciphers the text under the session key and sends it with CR LF. Only
    // after authorisation; false when not authorised or the send failed.
    bool SendEnciphered(const QString &plainText);

    bool HasConnection() const { return FClient != nullptr; }
    bool IsAutorised() const { return ServerIsAutorisation; }
    int ServerVersion() const { return FServerVersion; }
    int WatchdogCount() const { return ServerWatcDogCount; }
    QByteArray SessionKey() const { return FSessionKey; }
    QString AutorisationMessage() const { return FAutorisationMessage; }
    QString InfoLine() const { return FInfoLine; }
    TTCPClientThread *Client() const { return FClient.get(); }
    // Index of the configured object with this number (first match), or -1.
    int ObjectIndex(int number) const { return FSettings.ObjectNumbers.indexOf(number); }

    // Sets the information line (also for texts the window sets itself, so
    // the watchdog knows what is shown).
    void SetInfoLine(const QString &text);

    // One received line, CR LF included, through the dispatcher; true when a
    // handler took it. Public for tests and the fuzz target.
    bool DispatchLine(const QByteArray &line);

signals:
    void infoLineChanged(const QString &text);
    void connectedLookChanged(bool connected); // on image and "Отключиться" vs off image and "Подключиться"
    void sessionStopped();                      // the session ended by itself: ProgramIsStarted := false
    void authorisationFailed();                 // show the "Ошибка авторизации" box
    void watchdogChanged(int count);
    void channelCellChanged(int objectIndex, int image);
    void objectPosition(int objectNumber, const zemlar::TCoordStamp &newest, const zemlar::TObjectStatus &status,
                        const QList<zemlar::TCoordStamp> &points);
    void objectStatus(int objectNumber, const zemlar::TObjectStatus &status);
    void objectTime(int objectNumber, double deviceTime);
    void passwordConfirmed(const QByteArray &line);
    void notificationConfirmed(const QByteArray &line);
    void actionConfirmed(const QByteArray &line);
    void photoShotTicket(const QByteArray &line);
    void extendedInfoTicket(const QByteArray &line);
    void progressPhotoLoadTicket(const QByteArray &line);
    void logged(const QString &text); // every operation-log entry, for observers
    // Around the lines of one tick, so that observers can gather what they make of them.
    void dispatchBegins();
    void dispatchEnds();

private:
    void Log(const QString &text);
    void DropConnection();
    void StopAfterFailure(const QString &infoLine);
    bool SendBytes(const QByteArray &bytes);
    QByteArray PasswordKey() const;
    QString NewChallenge() const;

    bool HandleAuthRequest(const QByteArray &line);
    bool HandleSessionKey(const QByteArray &line);
    bool HandleServerVersion(const QByteArray &line);
    bool IsPoketInformation(const QByteArray &line);
    bool HandleChannelTest(const QByteArray &message);
    bool HandleReid(const QByteArray &message);
    void HandleSessionData(const QByteArray &message);
    void HandleConnectedObjects(const QByteArray &message);
    void HandleConnectionEvent(const QByteArray &message);
    void HandleObjectData(const QByteArray &message);
    void FailAuthorisation();

    TSessionSettings FSettings;
    std::unique_ptr<TTCPClientThread> FClient;
    QTimer GetClientMessageTimer;
    QString FAutorisationMessage;
    bool ServerIsAutorisation = false;
    bool FProofVerified = false; // this connection's "auth|grb" held the right proof
    QByteArray FSessionKey;
    int FServerVersion = -1;
    int ServerWatcDogCount = 0;
    QString FInfoLine;
    bool FInTick = false;
    bool FTimerDriven = true;
    bool FConnectFailureSeen = false;
    int FConnectTimeoutMs = TTCPClientThread::DefaultConnectTimeoutMs;
    std::function<bool()> FAskReconnect;
    std::function<void()> FReconnectFlow;
    std::function<QString()> FChallengeSource;
};

// Plain text of an outgoing command line.
QString RelayCommandText(const QString &login, int objectNumber, const QString &word);
QString PhotoRequestText(const QString &login, int objectNumber, int camera);
QString PasswordChangeText(const QString &login, const QString &oldPassword, const QString &newPassword);
QString ObjectListRequestText(const QString &login);

} // namespace zemlar
