/*
 * Holds the Russian message strings that the local database and its export and import code show,
 * as C++17 inline constants, so each string has one definition however many files include this
 * header. Many are fragments meant to be joined: some start with a space or a line break so they
 * can follow another text, some end with a label and a colon so a value can follow, and %1 and %2
 * mark places filled with QString::arg.
 */
#pragma once
// User-visible texts of the local database.

#include <QString>

namespace zemlar::texts {

inline const QString DbWarningCaption = QStringLiteral("Внимание !");

// Start-up: earlier names, the pending import, the version check.
inline const QString DbRenameFailed = QStringLiteral("Неожиданная ошибка: ошибка переименования файла (%1).");
// Like the rename text, this has one %1 placeholder, so a single arg call completes it.
inline const QString DbWriteFailed = QStringLiteral("Неожиданная ошибка: ошибка записи файла (%1).");
inline const QString DbDeleteFailed = QStringLiteral("Неожиданная ошибка: ошибка удаления файла (%1).");
// DbImportIntro ends a sentence, DbImportLoss starts with a space so it can be appended right
// after it, and DbImportQuestion starts with two carriage returns so the question stands apart
// below them.
inline const QString DbImportIntro =
    QStringLiteral("Ранее, в процессе работы с приложением, был произведен импорт базы данных.");
inline const QString DbImportLoss = QStringLiteral(" В случае использования импортированной базы данных"
                                                   " содержимое текущей базы будет потеряно безвозвратно.");
inline const QString DbImportQuestion = QStringLiteral("\r\rИспользовать импортированную базу данных ?");
// Ends with a label and a colon so the module version can be appended; DbFileVersion starts with a
// line break so the imported database's version can follow on its own line.
inline const QString DbImportNewer =
    QStringLiteral("Версия запускаемого модуля меньше версии импортированной базы данных.\r\nВерсия модуля: ");
inline const QString DbImportNoVersion =
    QStringLiteral("Версия импортированной базы данных некорректна или запись о версии отсутствует.");
// Same pattern as DbImportNewer, for the database already in use on this workstation rather than
// an imported one.
inline const QString DbNewer = QStringLiteral("Версия запускаемого модуля меньше версии внутренней базы данных, "
                                              "уже используемой на этой рабочей станции.\r\nВерсия модуля: ");
inline const QString DbNoVersion = QStringLiteral("Версия базы данных некорректна или запись о версии отсутствует.");
inline const QString DbFileVersion = QStringLiteral("\r\nВерсия базы: ");
// Contains no placeholder, so it is used as it stands.
inline const QString DbVersionRows = QStringLiteral("Неожиданная ошибка (таблица версий содержит более одной записи).");

// Row and query helpers.
inline const QString DbSettingsTable = QStringLiteral("Таблица настроек некорректна (%1).");
inline const QString DbSystemTable = QStringLiteral("Таблица системных параметров некорректна.");
inline const QString DbQueryEmpty = QStringLiteral("Параметр некорректен (текст запроса пуст).");
inline const QString DbQueryParams =
    QStringLiteral("Параметры некорректны (размерность массивов описания параметров запроса различна).");
// %1 receives the rejected sort-order value.
inline const QString DbOrderInvalid = QStringLiteral("Параметр некорректен (порядок сортировки: %1).");
// %1 here takes a column name and %1 in DbTableMissing a table name.
inline const QString DbColumnMissing = QStringLiteral("Неожиданная ошибка (поле %1 не найдено).");
inline const QString DbTableMissing = QStringLiteral("Неожиданная ошибка (таблица %1 не найдена).");

// Shutdown.
inline const QString DbExportQuestion = QStringLiteral("В процессе работы с приложением была запланирована "
                                                       "операция экспорта базы данных.\r\rВыполнить экспорт "
                                                       "базы данных ?");
// Uses two carriage returns, as the import question does, to put the final question after a blank
// line.
inline const QString DbClearQuestion = QStringLiteral(
    "В процессе работы с приложением была запланирована операция очистки базы данных. В результате очистки "
    "текущее содержимое базы данных будет потеряно безвозвратно, а при следующем запуске приложения будет "
    "создана новая база данных, заполненная значениями по умолчанию.\r\rВыполнить очистку базы данных ?");
inline const QString DbClearDone = QStringLiteral("Очистка быза данных выполнена успешно.");

// Export files.
inline const QString ExchangeSaveTitle = QStringLiteral("Укажите имя файла для экспорта");
inline const QString ExchangeOpenTitle = QStringLiteral("Выберите файл для импорта");
inline const QString ExchangeOpenManyTitle = QStringLiteral("Выберите файлы для импорта");
// A name rather than a sentence: the only constant here in Latin letters, it reads as a key for
// the folder the export and import dialogs open in.
inline const QString ExchangeFolderKey = QStringLiteral("ExportImportInitialDir");
inline const QString ExchangeExport = QStringLiteral("Экспорт");
inline const QString ExchangeImport = QStringLiteral("Импорт");
// Both start with a space so they can follow a word such as ExchangeExport or ExchangeImport.
inline const QString ExchangeDone = QStringLiteral(" успешно завершен.");
inline const QString ExchangeDoneWithErrors = QStringLiteral(" завершен с ошибками.");
// These labels end with a colon and a space so a count or a file name can be appended.
inline const QString ExchangeFileCount = QStringLiteral("Обработано файлов: ");
inline const QString ExchangeErrorCount = QStringLiteral("Ошибок обработки: ");
inline const QString ExchangeFile = QStringLiteral("Файл: ");
// The quoted word is the answer that sends the file into a new record instead of the current one.
inline const QString ExchangeImportTarget = QStringLiteral(
    "Импортировать файл в текщую выбранную запись ?\r\rВ случае выбора варианта ответа \"Нет\" файл будет "
    "импортирован в новую запись.");
inline const QString ExchangeDatabaseDone = QStringLiteral("Экспорт базы данных выполнен успешно.");
inline const QString ExchangeRowCount = QStringLiteral("Формат потока некорректен (количество записей).");
// Two placeholders, so two arg calls fill the file first and the reason second.
inline const QString ExchangeFileRead = QStringLiteral("Ошибка чтения файла (%1): %2");
inline const QString ExchangeNoFreeKey = QStringLiteral("Неожиданная ошибка (нет свободного номера в таблице %1).");

// Records.
inline const QString DbHandleFormat = QStringLiteral("Формат описателя объекта некорректен.");
// Matches the rule declared for TZemlarExpertObjectFilter::FromText, where any count other than 17
// values is rejected.
inline const QString DbFilterCount = QStringLiteral("Количество значений в строке сохраненных параметров фильтра "
                                                    "некорректно.\rВозможно, набор значений изменился.");

} // namespace zemlar::texts
