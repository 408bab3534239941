#include "monitor/AccountCommands.h"

#include "link/Codec.h"
#include "link/Session.h"
#include "link/SessionTexts.h"
#include "monitor/AccountTexts.h"
#include "monitor/OptionsStore.h"
#include "shell/Errors.h"
#include "shell/OperationLog.h"

#include <algorithm>

namespace zemlar {

namespace {

constexpr int ActionConfirmAutoClose = 3000;
constexpr int ActionConfirmFading = 1500;

void LogLine(const QByteArray &line)
{
    LogOperations(BytesToText(line), texts::LogCategoryGeneral, 20);
}

bool CanSend(const TMonitorSession *session)
{
    return session && session->HasConnection() && session->IsAutorised();
}

} // namespace

TNotice AttentionNotice(const QString &text, int kind)
{
    TNotice notice;
    notice.Text = text;
    notice.Caption = texts::AttentionCaption;
    notice.Kind = kind;
    return notice;
}

// --- relays -------------------------------------------------------------------

QString RelayCommandWord(int row, TRelayButton button)
{
    if (row < 0 || row >= RelayCount)
        return QString();
    const QString suffix = row == 0 ? QString() : QString::number(row + 1);
    return (button == rbSet ? QStringLiteral("lock") : QStringLiteral("unlock")) + suffix;
}

std::optional<QString> RelayRunRefusal(const TApplicationOptions &options)
{
    if (!options.DataIsValid)
        return texts::RelayInvalidOptions;
    if (options.DemoMode)
        return texts::RelayDemoMode;
    if (options.ObjectAmount <= 0)
        return texts::RelayNoObjects;
    return std::nullopt;
}

std::optional<TNotice> TRelayControl::Run(const TApplicationOptions &options)
{
    FOptions = options;
    if (const auto refusal = RelayRunRefusal(FOptions)) {
        FSelected = -1;
        return AttentionNotice(*refusal);
    }
    const int current = FOptions.CurrentObjectIndex;
    FSelected = current >= 0 && current < ObjectCount() ? current : 0;
    return std::nullopt;
}

void TRelayControl::SetObjectList(const TApplicationOptions &options)
{
    const int number = SelectedNumber();
    FOptions = options;
    FSelected = ObjectIndexOf(FOptions, number);
    if (FSelected < 0 && FOptions.ObjectAmount > 0)
        FSelected = 0;
}

QStringList TRelayControl::ObjectNumberTexts() const
{
    QStringList list;
    const int amount = std::clamp(FOptions.ObjectAmount, 0, MaxObjectAmount);
    for (int i = 0; i < amount; ++i)
        list << QString::number(FOptions.ObjectNumber[i]);
    return list;
}

void TRelayControl::Select(int index)
{
    FSelected = index >= 0 && index < std::min(ObjectCount(), MaxObjectAmount) ? index : -1;
}

int TRelayControl::SelectedNumber() const
{
    return FSelected >= 0 ? FOptions.ObjectNumber[FSelected] : -1;
}

TRelayStatus TRelayControl::CurrentStatus() const
{
    if (FSelected < 0 || !FStatusSource)
        return TRelayStatus{};
    return FStatusSource(FSelected);
}

std::optional<TNotice> TRelayControl::Press(int row, TRelayButton button)
{
    const QString word = RelayCommandWord(row, button);
    if (word.isEmpty() || FSelected < 0)
        return std::nullopt;
    // Only an authorised session can encipher under the session key.
    if (!CanSend(FSession))
        return AttentionNotice(texts::RelayNoConnection);
    if (!FSession->SendEnciphered(RelayCommandText(FOptions.Login, SelectedNumber(), word)))
        return AttentionNotice(texts::RelaySendError, qmbkError);
    return std::nullopt;
}

// --- password change ----------------------------------------------------------

std::optional<TNotice> PasswordWindowRefusal(const TMonitorSession *session)
{
    if (!CanSend(session))
        return AttentionNotice(texts::PasswordNoConnection);
    if (session->ServerVersion() != 2)
        return AttentionNotice(texts::PasswordNotSupported);
    return std::nullopt;
}

std::optional<QString> CheckNewPassword(const QString &newPassword, const QString &confirmation)
{
    if (newPassword != confirmation)
        return texts::PasswordMismatch;
    if (newPassword.size() < MinPasswordLength)
        return texts::PasswordTooShort;
    if (newPassword.contains(QLatin1Char('|')))
        return texts::PasswordHasBar;
    return std::nullopt;
}

TAccountCommands::TAccountCommands(TMonitorSession *session, TOptionsStore &store, QObject *parent)
    : QObject(parent), FSession(session), FStore(store)
{
}

QList<TNotice> TAccountCommands::ApplyPasswordChange(const QString &current, const QString &newPassword,
                                                     const QString &confirmation)
{
    if (const auto failure = CheckNewPassword(newPassword, confirmation))
        return {AttentionNotice(*failure)};
    QList<TNotice> notices;
    const bool sent = ChangePasswordCommand(current, newPassword, notices);
    notices << AttentionNotice(sent ? texts::PasswordCommandSent : texts::PasswordCommandError);
    return notices;
}

bool TAccountCommands::ChangePasswordCommand(const QString &OldPassword, const QString &NewPassword,
                                             QList<TNotice> &notices)
{
    TApplicationOptions options;
    FStore.LoadOptionsFromIniFile(options);
    if (OldPassword != options.Password) {
        notices << AttentionNotice(texts::PasswordWrongCurrent);
        return false;
    }
    if (!CanSend(FSession)) {
        notices << AttentionNotice(texts::PasswordNoConnection);
        return false;
    }
    if (!FSession->SendEnciphered(PasswordChangeText(options.Login, options.Password, NewPassword)))
        return false;
    FPending << NewPassword;
    return true;
}

QList<TNotice> TAccountCommands::HandlePasswordConfirm(const QByteArray &line)
{
    LogLine(line);
    QList<TNotice> notices{AttentionNotice(texts::PasswordConfirmed)};
    if (FPending.isEmpty())
        return notices;
    const QString password = FPending.takeFirst();
    try {
        TApplicationOptions options;
        FStore.LoadOptionsFromIniFile(options);
        options.Password = password;
        FStore.SaveOptionsToIniFile(options, true);
        emit passwordSaved(password);
    } catch (const std::exception &e) {
        notices << AttentionNotice(WrapError(texts::PasswordNotSaved, e), qmbkError);
    }
    // The reconnect of the watchdog uses the session's own settings.
    if (FSession) {
        TSessionSettings settings = FSession->Settings();
        settings.Password = password;
        FSession->SetSettings(settings);
    }
    return notices;
}

TNotice TAccountCommands::HandleNotificationConfirm(const QByteArray &line)
{
    LogLine(line);
    return AttentionNotice(texts::NotificationConfirmed);
}

TNotice TAccountCommands::HandleActionConfirm(const QByteArray &line)
{
    LogLine(line);
    TNotice notice;
    notice.Text = texts::ActionConfirmed;
    notice.Kind = qmbkInformation;
    notice.SmallForm = true;
    notice.AutoCloseTimeout = ActionConfirmAutoClose;
    notice.FadingTimeout = ActionConfirmFading;
    return notice;
}

// --- object parameters ----------------------------------------------------------

double FuelConsumptionShown(double value)
{
    return std::clamp(value, 0.0, MaxFuelConsumption);
}

double FuelConsumptionAccepted(double editorValue)
{
    return editorValue < 0 ? 0.0 : editorValue;
}

} // namespace zemlar
