/*
 * Defines the Russian-language messages, captions and labels of the data file download run as
 * C++17 inline constants, so every translation unit that includes the header shares one instance
 * of each. Entries with %1, %2 and %3 are templates to be filled with QString::arg. Entries ending
 * in ": " are prefixes that a value such as a time or a count is appended to.
 */
#pragma once
// User-visible texts of the data file download run and its window.

#include <QString>

namespace zemlar::texts {

// Validation messages, one for each rejected run parameter: the file type, the object list (also
// when it is empty), the start date and the end date.
inline const QString DlFileTypeBad = QStringLiteral("Тип файлов некорректен.");
inline const QString DlObjectsBad = QStringLiteral("Список объектов некорректен (или пуст).");
inline const QString DlDateBegBad = QStringLiteral("Начальная дата некорректна.");
inline const QString DlDateEndBad = QStringLiteral("Конечная дата некорректна.");
// Two window captions: a plain download, and a download followed by import.
inline const QString DlCaption = QStringLiteral("Загрузка файлов данных");
inline const QString DlCaptionMDAT = QStringLiteral("Загрузка и импорт файлов данных");

// Progress log lines. DlObjectRequest takes the object in %1 and the two bracketed numbers %2/%3,
// so it needs three arg calls in that order.
inline const QString DlBuildingList = QStringLiteral("Построение списка файлов на загрузку...");
inline const QString DlObjectRequest = QStringLiteral("Запрос для объекта %1 [%2/%3]...");
inline const QString DlListBuilt = QStringLiteral("Cписок файлов сформирован."); // the first letter is a Latin C
// Each prefix below is shown with its value appended directly, because the trailing space is
// already part of the text.
inline const QString DlElapsed = QStringLiteral("Время выполнения: ");
inline const QString DlFilesToLoad = QStringLiteral("Всего файлов на загрузку: ");
inline const QString DlPreparing = QStringLiteral("Подготовка к загрузке...");
inline const QString DlLoaderCount = QStringLiteral("Количество загрузчиков: ");
inline const QString DlLoading = QStringLiteral("Загрузка файлов...");
inline const QString DlLoadTime = QStringLiteral("Общее время загрузки: ");
inline const QString DlImporting = QStringLiteral("Импорт файлов...");
inline const QString DlImportTime = QStringLiteral("Общее время импорта: ");
inline const QString DlNothingToLoad = QStringLiteral("Список файлов пуст, загрузка не требуется.");
inline const QString DlSuccess = QStringLiteral("Процесс успешно завершен.");
inline const QString DlTotalTime = QStringLiteral("Общее время выполнения: ");
// The two line breaks keep the error details that follow on their own paragraph.
inline const QString DlRunError = QStringLiteral("Ошибка выполнения.\r\n\r\n");
inline const QString DlCancelling = QStringLiteral("Прерывание процесса обработки...");
// %1 takes the file name in both the loaded and the imported message.
inline const QString DlFileLoaded = QStringLiteral("Файл %1 загружен успешно.");
inline const QString DlListName = QStringLiteral("списка (объект %1)");
inline const QString DlFileSize = QStringLiteral("Размер файла: ");
inline const QString DlLoadTimeOfFile = QStringLiteral("Время загрузки: ");
inline const QString DlFileImported = QStringLiteral("Файл %1 импортирован успешно.");
// Unexpected internal failures. The parenthesised part names the handler and the posting step that
// failed, so each message identifies its own source.
inline const QString DlSizeFailed = QStringLiteral("Неожиданная ошибка получения размера загруженного файла.");
inline const QString DlPostFileProgress =
    QStringLiteral("Неожиданная ошибка загрузки файлов (OnDownloadFile.SESProgress.Post).");
inline const QString DlPostFileFiles = QStringLiteral("Неожиданная ошибка загрузки файлов (OnDownloadFile.SESFiles.Post).");
inline const QString DlPostStatusProgress =
    QStringLiteral("Неожиданная ошибка загрузки файлов (OnDownloadStatus.SESProgress.Post).");
inline const QString DlPostStatusFiles =
    QStringLiteral("Неожиданная ошибка загрузки файлов (OnDownloadStatus.SESFiles.Post).");
inline const QString DlPostImport = QStringLiteral("Неожиданная ошибка загрузки файлов (OnImport.SESProgress.Post).");
inline const QString DlRowFinishMissing = QStringLiteral(
    "Неожиданная ошибка загрузки файлов (OnEventFiles[feFileFinish] - запись о файле не найдена).");
inline const QString DlRowErrorMissing = QStringLiteral(
    "Неожиданная ошибка загрузки файлов (OnEventFiles[feFileError] - запись о файле не найдена).");
inline const QString DlEventTypeBad =
    QStringLiteral("Неожиданная ошибка загрузки файлов (OnEventFiles - тип сообщения некорректен).");

// The question and caption of the retry dialog shown when the loading session fails.
inline const QString DlRetryQuestion = QStringLiteral("В процессе загрузки произошла ошибка.\r\rПовторить сеанс загрузки ?");
inline const QString DlRetryCaption = QStringLiteral("Внимание !");
inline const QString DlClose = QStringLiteral("Закрыть");
// Column titles and counter labels of the download window.
inline const QString DlListRequest = QStringLiteral("Запрос списка файлов");
inline const QString DlColFile = QStringLiteral("Файл");
inline const QString DlColDonePercent = QStringLiteral("Готово, %");
inline const QString DlColDoneBytes = QStringLiteral("Готово, байт");
inline const QString DlFilesTotal = QStringLiteral("Файлов всего:");
inline const QString DlFilesDone = QStringLiteral("Обработано:");
inline const QString DlBytesIn = QStringLiteral("Байт принято:");
inline const QString DlBytesOut = QStringLiteral("Байт передано:");

} // namespace zemlar::texts
