/*
 * Constant QStrings for the history loader: the window caption, its group and label texts, six
 * span captions, message-box texts, progress fragments and error formats. Each is a C++17 inline
 * variable at namespace scope, so every file that includes the header shares one object instead of
 * getting a copy of its own. The format strings at the end take their %1 and %2 through
 * QString::arg.
 */
#pragma once
// User-visible texts of the history loader and its window "Загрузка трека".

#include <QString>
#include <array>

namespace zemlar::texts {

inline const QString LoadHistoryCaption = QStringLiteral("Загрузка трека");

// Groups and labels of the window.
inline const QString LoadHistoryObjectGroup = QStringLiteral(" Объект ");
// The leading and trailing spaces are part of the texts, like those of the progress fragments
// below. Trimming them changes how the texts look wherever they are shown or joined.
inline const QString LoadHistoryObjectLabel = QStringLiteral(" Номер объекта:");
inline const QString LoadHistorySpanGroup = QStringLiteral(" Загрузить за период ");
inline const QString LoadHistoryDateGroup = QStringLiteral(" Загрузить за время ");
inline const QString LoadHistoryStartLabel = QStringLiteral(" С:");
inline const QString LoadHistoryFinishLabel = QStringLiteral(" По :");
inline const QString LoadHistoryProgressGroup = QStringLiteral(" Ход загрузки ");
inline const QString LoadHistoryAutoLoad = QStringLiteral("Загружать автоматически");
inline const QString LoadHistoryAutoLoadOnConnect = QStringLiteral("при подключении к серверу");
inline const QString LoadHistoryApply = QStringLiteral("Применить");
inline const QString LoadHistoryClose = QStringLiteral("Закрыть");

// The span choices, in the order of AutoLoadIndex.
inline const std::array<QString, 6> LoadHistorySpanCaptions = {
    QStringLiteral("За час"),           QStringLiteral("За четыре часа"), QStringLiteral("За двенадцать часов"),
    QStringLiteral("За сутки"),         QStringLiteral("За трое суток"),  QStringLiteral("За неделю"),
};

// Message boxes.
inline const QString LoadHistoryAttention = QStringLiteral("Внимание!");
inline const QString LoadHistoryError = QStringLiteral("Ошибка!");
inline const QString LoadHistoryOptionsInvalid =
    QStringLiteral("Некорректно заданы настройки приложения. Загрузки трека с сервера недоступна!");
inline const QString LoadHistoryNoObjects =
    QStringLiteral("В настройках приложения отсутствуют объекты, для которых возможна загрузки архива с сервера!");
inline const QString LoadHistoryNoDates = QStringLiteral("Нет выделенного диапазона дат!");
inline const QString LoadHistoryBadObject = QStringLiteral("Некорректный номер объекта!");
inline const QString LoadHistoryNoList = QStringLiteral("Не удалось получить список файлов архива!");
inline const QString LoadHistoryEmptyList = QStringLiteral("Архивные данные за указанный период отсутствуют!");
inline const QString LoadHistoryConnectFailed = QStringLiteral(
    "Попыка соединения с сервером архивных данных потерпела неудачу. Повторите попытку позже!");

// Progress texts.
inline const QString LoadHistoryChecking = QStringLiteral(" Проверка: ");
// A fragment with no placeholder: whatever follows it on screen is joined to it by the caller.
inline const QString LoadHistoryCheckOk = QStringLiteral(" Ok!");
inline const QString LoadHistoryLoading = QStringLiteral(" Загрузка: ");
inline const QString LoadHistoryDone = QStringLiteral(" Архив загружен!");

// Errors of a load that reach the application's error handler.
inline const QString LoadHistoryTransferFailed = QStringLiteral("Не удалось получить файл архива \"%1\": %2");
// Filled with two arg calls: the first gives %1, the file name, and the second gives %2, the
// reason.
inline const QString LoadHistoryBrokenFile = QStringLiteral("Файл архива \"%1\" поврежден: %2");
// Only %1 here: a second arg call on this text would find no placeholder left.
inline const QString LoadHistoryBadListLine = QStringLiteral("Недопустимая строка в списке файлов архива: \"%1\"");
inline const QString LoadHistoryWriteFailed = QStringLiteral("Не удалось записать файл \"%1\": %2");

} // namespace zemlar::texts
