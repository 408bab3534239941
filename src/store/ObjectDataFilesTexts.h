/*
 * Holds the user-visible messages that list checks, server requests, transfers, list comparisons
 * and imports throw or show, as inline QString constants shared by every unit that includes them.
 * Texts ending in CR-LF and a label are prefixes: the caller appends a path, as DownloadFromServer
 * does with the local file name. Texts with %1 are filled through QString::arg with an error or
 * problem string. DfServerFile and DfLocalFile begin with CR-LF so that they can follow another
 * message and name the file on a new line.
 */
#pragma once
// User-visible texts of the object data files and their lists.

#include <QString>

namespace zemlar::texts {

// A list line.
inline const QString DfFileTypeNotSet = QStringLiteral("Тип файла не указан.");
// Plain sentences like this one are thrown as they are, with nothing appended.
inline const QString DfFileSizeBad = QStringLiteral("Размер файла некорректен.");
inline const QString DfServerBad = QStringLiteral("Номер сервера некорректен.");
inline const QString DfObjectBad = QStringLiteral("Номер объекта некорректен.");
inline const QString DfExtensionBad = QStringLiteral("Расширение файла некорректно.");
inline const QString DfFileDateBad = QStringLiteral("Дата файла некорректна.");
// A name that is not the one its values give, or with characters or
// folders no data file name has.
inline const QString DfFileNameBad = QStringLiteral("Имя файла некорректно.");
inline const QString DfDayFileNameLength = QStringLiteral("Имя файла некорректно (длина имени).");

// Local folder and server requests.
inline const QString DfFilesTypeBad = QStringLiteral("Тип файлов некорректен.");
// Thrown by CheckServerKindAndPlace when the list's place is not the server.
inline const QString DfFilesPlaceBad = QStringLiteral("Тип расположения файлов некорректен.");
inline const QString DfDateBegBad = QStringLiteral("Начальная дата некорректна.");
inline const QString DfDateEndBad = QStringLiteral("Конечная дата некорректна.");
inline const QString DfFolderNoAccess = QStringLiteral("Нет доступа к каталогу расположения файлов.\r\nКаталог: ");
// DownloadFromServer appends the local path when a file is missing after the fetch and the size
// check was asked for.
inline const QString DfFileSizeFailed = QStringLiteral("Ошибка получения размера файла.\r\nФайл: ");
inline const QString DfReadFailed = QStringLiteral("Ошибка чтения файла.\r\nФайл: ");
// DownloadFromServer throws this before any server check when the list has no entries.
inline const QString DfListEmpty = QStringLiteral("Список файлов пуст.");
// Followed by the folder that QDir::mkpath failed to create.
inline const QString DfTargetFolderFailed = QStringLiteral("Ошибка создания локального каталога назначения.\r\nКаталог: ");
// Followed by the local path when the size on disk differs from the list's size for that entry.
inline const QString DfSizeMismatch = QStringLiteral("Размер загруженного файла не соответствует списку.\r\nФайл: ");

// Transfers.
inline const QString DfLogonFailed = QStringLiteral("Ошибка авторизации на сервере (\"%1\").");
inline const QString DfProtocolFailed = QStringLiteral("Ошибка операции протокола загрузки (\"%1\").");
// %1 takes the problem text that the inflater reported; the packed file has already been removed
// when this is thrown.
inline const QString DfInflateFailed = QStringLiteral("Ошибка распаковки файла (\"%1\").");
// %1 takes QFile's errorString, or the list file's bare name when an earlier list cannot be
// removed; in that case DfLocalFile and the full path follow.
inline const QString DfWriteFailed = QStringLiteral("Ошибка записи файла (\"%1\").");
inline const QString DfServerFile = QStringLiteral("\r\nФайл (на сервере): ");
// Appended after DfWriteFailed in ReadFromServer, with the list file's path after it.
inline const QString DfLocalFile = QStringLiteral("\r\nФайл (локальный): ");

// What needs fetching.
inline const QString DfUpdLocalListBad = QStringLiteral("Локальный список некорректен.");
inline const QString DfUpdServerListBad = QStringLiteral("Серверный список некорректен.");
inline const QString DfUpdLocalServerBad = QStringLiteral("Номер сервера локального списка некорректен.");
inline const QString DfUpdLocalObjectBad = QStringLiteral("Номер объекта локального списка некорректен.");
inline const QString DfUpdServersDiffer = QStringLiteral("Номера серверов локального и серверного списков различны.");
inline const QString DfUpdObjectsDiffer = QStringLiteral("Номера объектов локального и серверного списков различны.");
inline const QString DfUpdServerListEmpty = QStringLiteral("Серверный список пуст.");
inline const QString DfUpdLocalTypeBad = QStringLiteral("Тип файлов локального списка некорректен.");
inline const QString DfUpdServerTypeBad = QStringLiteral("Тип файлов серверного списка некорректен.");
inline const QString DfUpdTypesDiffer = QStringLiteral("Типы файлов локального и серверного списков различны.");
inline const QString DfUpdLocalPlaceBad = QStringLiteral("Тип размещения файлов локального списка некорректен.");
inline const QString DfUpdServerPlaceBad = QStringLiteral("Тип размещения файлов серверного списка некорректен.");
inline const QString DfUpdLocalServerIDs =
    QStringLiteral("Локальный список содержит файлы с различными номерами серверов.");
inline const QString DfUpdLocalObjectNumbers =
    QStringLiteral("Локальный список содержит файлы с различными номерами объектов.");
inline const QString DfUpdServerServerIDs =
    QStringLiteral("Серверный список содержит файлы с различными номерами серверов.");
inline const QString DfUpdServerObjectNumbers =
    QStringLiteral("Серверный список содержит файлы с различными номерами объектов.");
inline const QString DfUpdLocalDuplicates = QStringLiteral("Локальный список содержит дублирующиеся файлы.");
inline const QString DfUpdServerDuplicates = QStringLiteral("Серверный список содержит дублирующиеся файлы.");
// Ends with a label, so the caller appends the file concerned.
inline const QString DfUpdHeaderDiffers = QStringLiteral("Неожиданная ошибка (параметры различны).\r\nФайл: ");

// Importing the fetched day files.
inline const QString DfImportListTypeBad = QStringLiteral("Тип файлов списка некорректен.");
inline const QString DfImportListPlaceBad = QStringLiteral("Тип размещения файлов некорректен.");
inline const QString DfImportObjectNumbers = QStringLiteral("Список содержит файлы с различными номерами объектов.");
inline const QString DfImportDuplicates = QStringLiteral("Список содержит дублирующиеся файлы.");

} // namespace zemlar::texts
