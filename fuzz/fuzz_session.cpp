// The session's line handler after authorisation: arbitrary lines, plain and
// enciphered under the session key, must never crash or read out of bounds.

#include "link/Codec.h"
#include "link/Session.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

using namespace zemlar;

namespace {

const QByteArray SessionKey("0123456789abcdef", 16);

TMonitorSession &Session()
{
    static int argc = 1;
    static char name[] = "fuzz_session";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static TMonitorSession *session = [] {
        auto *s = new TMonitorSession;
        s->SetTimerDriven(false);
        TSessionSettings settings;
        settings.Login = QStringLiteral("kvarnoplit");
        settings.Password = QStringLiteral("kvarnoplit");
        settings.ObjectNumbers = {0, 1, 12, 15, 20, 123456};
        s->SetSettings(settings);
        // The handshake as the server plays it: its proof, then the key.
        const QString challenge = QStringLiteral("74185296307418529630741852963074");
        const QByteArray passwordKey = MD5Digest(TextToBytes(settings.Password));
        s->SetChallengeSource([challenge] { return challenge; });
        s->StartHandshake();
        s->DispatchLine("auth|grb|" + EncryptMessage(passwordKey, TextToBytes(challenge)).mid(1) + "|1\r\n");
        s->DispatchLine("auth|yes|" + EncryptMessage(passwordKey, SessionKey) + "\r\n");
        return s;
    }();
    return *session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TMonitorSession &session = Session();
    if (!session.IsAutorised())
        __builtin_trap();
    if (size == 0)
        return 0;
    // The first byte picks how the rest reaches the dispatcher.
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: // raw line
        session.DispatchLine(body);
        break;
    case 1: // the body enciphered as a session message
        session.DispatchLine(EncryptMessage(SessionKey, body) + "\r\n");
        break;
    default: // a data message for a configured object
        session.DispatchLine(EncryptMessage(SessionKey, "x|12|data|" + body) + "\r\n");
        break;
    }
    return 0;
}
