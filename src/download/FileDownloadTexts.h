/*
 * Fixed Russian message texts for the file downloaders, kept as shared QString constants. Those
 * holding %1 or %2 are templates to be filled with QString::arg. The rest are used as they stand.
 */
#pragma once
// User-visible texts of the file downloaders.

#include <QString>

namespace zemlar::texts {

inline const QString FdServerListBad = QStringLiteral("Список имен серверных файлов некорректен.");
inline const QString FdLocalListBad = QStringLiteral("Список имен локальных файлов некорректен.");
inline const QString FdListCountsDiffer = QStringLiteral("Списки файлов имеют разное количество записей.");
inline const QString FdNoInit = QStringLiteral("Не указана процедура инициализации клиентского объекта протокола.");
inline const QString FdFileListBad = QStringLiteral("Список файлов некорректен.");
inline const QString FdClientTypeBad = QStringLiteral("Тип клиентского объекта протокола некорректен.");
// The logon, protocol and write-failure templates each take one argument, which is placed inside
// the quotes.
inline const QString FdLogonFailed = QStringLiteral("Ошибка авторизации на сервере (\"%1\").");
inline const QString FdServerNameBad = QStringLiteral("Имя серверного файла некорректно.");
inline const QString FdLocalNameBad = QStringLiteral("Имя локального файла некорректно.");
inline const QString FdProtocolFailed = QStringLiteral("Ошибка операции протокола загрузки (\"%1\").");
inline const QString FdHttpClientBad = QStringLiteral("Объект клиента HTTP некорректен.");
inline const QString FdFileInfoBad = QStringLiteral("Информация о файлах некорректна.");
inline const QString FdUrlBad = QStringLiteral("URL файла некорректен.");
// Takes two arguments: the first follows "URL:" on its own line after a CR LF, and the second goes
// in quotes on the line after that.
inline const QString FdHttpTransportFailed = QStringLiteral("Ошибка загрузки файла.\r\nURL: %1\r\n\"%2\"");
// Takes two arguments: the first stands unquoted inside the parentheses, and the second follows it
// in quotes.
inline const QString FdHttpStatusFailed = QStringLiteral("Ошибка операции протокола загрузки (%1 \"%2\").");
inline const QString FdLocalFileMissing =
    QStringLiteral("Неожиданная ошибка загрузки файла - локальный файл после загрузки не найден.");
// Both name prefixes begin with CR LF, so appending a prefix and a file name to an error text puts
// each name on a line of its own.
inline const QString FdServerFile = QStringLiteral("\r\nФайл (на сервере): ");
inline const QString FdLocalFile = QStringLiteral("\r\nФайл (локальный): ");
// Not the downloader's own: the local file could not be written.
inline const QString FdWriteFailed = QStringLiteral("Ошибка записи файла (\"%1\").");

} // namespace zemlar::texts
