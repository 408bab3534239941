/*
 * Each text is an inline const QString, so every translation unit that includes this header shares
 * one object per name; they fall into four groups: information-line texts, operation-log lines,
 * the authorisation-error box and the reconnect question.
 */
#pragma once
// Texts of the server conversation: information line, log lines, questions.

#include <QString>

namespace zemlar::texts {

// Every information-line text begins with a space; InfoConnectedObjects and the two object-number
// texts also end with a space, which separates them from whatever text follows them.
inline const QString InfoConnectError = QStringLiteral(
    " Ошибка связи с сервером! Проверьте наличие интернета, корректность установки адреса и порта сервера!");
inline const QString InfoConnecting = QStringLiteral(" Попытка подключения ...");
inline const QString InfoAuthorised = QStringLiteral(" Авторизация пройдена!");
inline const QString InfoAuthError = QStringLiteral(" Ошибка авторизации!");
inline const QString InfoSessionKey = QStringLiteral(" Получен сессионный ключ! Ожидание данных с сервера ...");
inline const QString InfoChannelOk = QStringLiteral(" Тест канала : Ok!");
inline const QString InfoWaitingData = QStringLiteral(" Ожидание данных с сервера ...");
inline const QString InfoConnectionLost = QStringLiteral(" Соединение с сервером потеряно!");
inline const QString InfoConnectedObjects = QStringLiteral(" Подключен ");
inline const QString InfoObjectDisconnected = QStringLiteral(" Отключился объект № ");
inline const QString InfoObjectConnected = QStringLiteral(" Подключился объект № ");

// Operation-log lines carry no leading space; the diagnostic ones start with the routine's name
// before a colon.
inline const QString LogAuthorised = QStringLiteral("Авторизация пройдена");
inline const QString LogAuthError = QStringLiteral("Ошибка авторизации");
inline const QString LogSessionKey = QStringLiteral("Получен сессионный ключ");
inline const QString LogBadLength = QStringLiteral("TMainForm.IsPoketInformation : Недопустимая длина пакета");
// LogBadPadPrefix and LogBadPadSuffix enclose the offending value between them, and the suffix
// states the accepted range.
inline const QString LogBadPadPrefix = QStringLiteral("TMainForm.IsPoketInformation : arr[0] (счетчик пустых байт) = ");
inline const QString LogBadPadSuffix = QStringLiteral(" вне диапазона [48..57]");
inline const QString LogBadEnvelope = QStringLiteral("TMainForm.IsPoketInformation : Недопустимый формат шифрованного пакета");
inline const QString LogShortSessionKey = QStringLiteral("TMainForm.HandleSessionKey : Недопустимая длина пакета");
inline const QString LogSessionKeyWithoutProof =
    QStringLiteral("TMainForm.HandleSessionKey : Сессионный ключ получен до проверки сервера");
// LogShortSessionKey and LogBadSessionKey are two different texts: one is about the whole packet's
// length, the other about the key's length.
inline const QString LogBadSessionKey = QStringLiteral("TMainForm.HandleSessionKey : Недопустимая длина сессионного ключа");
inline const QString LogBadConnectionEvent = QStringLiteral("TMainForm.HandleConnectionEvent : Недопустимый формат пакета");

inline const QString AuthErrorBoxText = QStringLiteral("Ошибка авторизации");
inline const QString AuthErrorBoxCaption = QStringLiteral("Ошибка!");

// The question holds CR LF pairs, so it shows as separate paragraphs; AskReconnectCaption is its
// title.
inline const QString AskReconnectText = QStringLiteral(
    "Отсутствует связь с сервером!\r\nПроизвести попытку повторного подключения?\r\n\r\n"
    "Автоматическая попытка подключения будет произведена по истечении отсчета (см. заголовок).");
inline const QString AskReconnectCaption = QStringLiteral("Внимание !");

inline const QString LogCategoryGeneral = QStringLiteral("General");

} // namespace zemlar::texts
