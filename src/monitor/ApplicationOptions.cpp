#include "monitor/ApplicationOptions.h"

#include "link/Codec.h"
#include "monitor/BuildSettings.h"
#include "monitor/OptionsTexts.h"

#include <algorithm>

namespace zemlar {

namespace {

constexpr int WordSize = 32;
constexpr int Rounds = 16;

QByteArray StoredPasswordKey(const QString &keyText)
{
    return MD5Digest(TextToBytes(keyText));
}

bool IsHexText(const QString &text)
{
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool upper = c >= QLatin1Char('A') && c <= QLatin1Char('F');
        const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !upper && !lower)
            return false;
    }
    return true;
}

} // namespace

TTrackFilter TrackFilterOf(const TApplicationOptions &options)
{
    return {options.FiltrEnable,     options.MinVelocityFiltr,  options.MaxVelocityFiltr,
            options.MaxDistanceFiltr, options.EngineRunsFiltr,   options.BoardVoltageFiltr,
            options.MinBoardVoltage,  options.MinParkingDuration};
}

void SetTrackFilter(TApplicationOptions &options, const TTrackFilter &filter)
{
    options.FiltrEnable = filter.FiltrEnable;
    options.MinVelocityFiltr = filter.MinVelocityFiltr;
    options.MaxVelocityFiltr = filter.MaxVelocityFiltr;
    options.MaxDistanceFiltr = filter.MaxDistanceFiltr;
    options.EngineRunsFiltr = filter.EngineRunsFiltr;
    options.BoardVoltageFiltr = filter.BoardVoltageFiltr;
    options.MinBoardVoltage = filter.MinBoardVoltage;
    options.MinParkingDuration = filter.MinParkingDuration;
}

int ObjectIndexOf(const TApplicationOptions &options, std::int32_t objectNumber)
{
    const int amount = std::clamp(options.ObjectAmount, 0, MaxObjectAmount);
    for (int i = 0; i < amount; ++i)
        if (options.ObjectNumber[size_t(i)] == objectNumber)
            return i;
    return -1;
}

void TakeLiveStates(const TApplicationOptions &from, TApplicationOptions &to)
{
    const int amount = std::clamp(to.ObjectAmount, 0, MaxObjectAmount);
    for (int i = 0; i < MaxObjectAmount; ++i) {
        const size_t s = size_t(i);
        const int old = i < amount ? ObjectIndexOf(from, to.ObjectNumber[s]) : -1;
        to.LastObjectStatus[s] = old >= 0 ? from.LastObjectStatus[size_t(old)] : TObjectStatus{};
        to.RalayStatus[s] = old >= 0 ? from.RalayStatus[size_t(old)] : TRelayStatus{};
    }
}

void SetDefaultColumns(TApplicationOptions &options)
{
    for (int i = 0; i < PropertiesCount; ++i) {
        options.PropertiesName[i] = texts::DefaultColumnCaptions[i];
        options.PropertiesVisible[i] = true;
    }
}

TApplicationOptions GetDefaultOptions()
{
    TApplicationOptions options;
    options.DataIsValid = true;
    options.DemoMode = true;
    options.ObjectAmount = 1;
    options.ObjectNumber[0] = 0;
    options.ObjectNote[0] = texts::DemoPasswordNote + build::DemoPassword;
    options.CurrentObjectIndex = 0;
    options.AutoLoadTrack = false;
    options.Login = build::DemoLogin;
    options.Password = build::DemoPassword;
    options.ServerIP = build::ServerHost;
    options.DataServerPort = build::DataPort;
    options.ArchivesServerPort = build::ArchivesPort;
    options.DebugMode = false;
    options.EngineRunsFiltr = false;
    options.BoardVoltageFiltr = false;
    options.MinVelocityFiltr = 10;
    options.MaxVelocityFiltr = 220;
    options.MaxDistanceFiltr = 100;
    options.MinBoardVoltage = 13.2;
    options.MinParkingDuration = 20;
    SetDefaultColumns(options);
    return options;
}

QString CleanNote(const QString &note)
{
    QString cleaned = note;
    cleaned.remove(QLatin1Char('"'));
    cleaned.remove(QLatin1Char('('));
    cleaned.remove(QLatin1Char(')'));
    cleaned.remove(QLatin1Char('\''));
    return cleaned.trimmed();
}

QString EncodeStoredPassword(const QString &password, const QString &keyText)
{
    int padCount = 0;
    const QByteArray cipher = RC5Crypt(TextToBytes(password), StoredPasswordKey(keyText), WordSize, -1, Rounds, &padCount);
    return BytesToHex(QByteArray(1, char('0' + padCount)) + cipher);
}

QString EncodeStoredPassword(const QString &password)
{
    return EncodeStoredPassword(password, build::OptionsKey);
}

QString DecodeStoredPassword(const QString &stored, const QString &keyText)
{
    const QString hex = stored.trimmed();
    if (hex.isEmpty() || hex.size() % 2 != 0 || !IsHexText(hex))
        return {};
    QByteArray bytes = HexToBytes(hex.toUpper());
    const int pad = static_cast<unsigned char>(bytes.front()) - '0';
    bytes.remove(0, 1);
    // A block is two 32-bit words; the pad fills at most one block.
    if (pad < 0 || pad > 7 || bytes.size() % 8 != 0 || pad > bytes.size())
        return {};
    QByteArray plain = RC5Crypt(bytes, StoredPasswordKey(keyText), WordSize, 1, Rounds);
    // The pad bytes were zeros; anything else means another key or a damaged value.
    if (plain.right(pad).count('\0') != pad)
        return {};
    plain.chop(pad);
    return BytesToText(plain);
}

QString DecodeStoredPassword(const QString &stored)
{
    return DecodeStoredPassword(stored, build::OptionsKey);
}

} // namespace zemlar
