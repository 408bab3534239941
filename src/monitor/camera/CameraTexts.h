/*
 * Every user-visible text and colour of the camera window, kept as named constants. Markers %1 to
 * %4 are filled in by the caller in number order. Line breaks inside the texts are "\r\n".
 */
#pragma once
// Every text and colour of the camera window "Управление камерами объекта".

#include <QRgb>
#include <QString>

namespace zemlar::texts {

inline const QString CameraFormCaption = QStringLiteral("Управление камерами объекта");

// Requests.
inline const QString CameraNumberBad = QStringLiteral("Номер камеры некорректен (%1).");
// Same words as PhotoObjectBad. The two are separate constants, so changing one leaves the other
// as it is.
inline const QString CameraObjectNumberBad = QStringLiteral("Номер объекта некорректен.");
// The "\r\n" splits the message over two lines wherever it is shown.
inline const QString CameraNoConnection =
    QStringLiteral("Нет подключения к серверу.\r\nУправление камерами невозможно.");
// %1 takes CameraRequestOne with the camera number filled in, or CameraRequestAll for a shot with
// every camera (camera AllCameras, 0).
inline const QString CameraRequestSent = QStringLiteral("Команда на %1 подана! Ожидайте ответа сервера...");
inline const QString CameraRequestOne = QStringLiteral("снимок с камеры № %1");
inline const QString CameraRequestAll = QStringLiteral("массовый снимок всеми камерами");

// Tickets.
inline const QString TicketPhotoShot = QStringLiteral("Запрос фотографии (объект: %1, дата время: %2, камера № %3): %4");
// Each status text starts with a space, and it is kept when the text goes into %4.
inline const QString TicketStatusOK = QStringLiteral(" OK");
inline const QString TicketStatusError = QStringLiteral(" ошибка");
inline const QString TicketStatusQueued = QStringLiteral(" поставлено в очередь");
inline const QString TicketStatusNoCamera = QStringLiteral(" нет камеры");
inline const QString TicketStatusQueueFull = QStringLiteral(" переполнение очереди");
inline const QString TicketStatusCameraLink = QStringLiteral(" ошибка связи с камерой");
inline const QString TicketStatusUnknown = QStringLiteral(" нераспознанный тикер");
// %4 is the total number of blocks of the photo. TicketProgress below shows the blocks still to
// come in the same place.
inline const QString TicketExtendedInfo =
    QStringLiteral("Данные фотографии (объект: %1, дата и время: %2, камера № %3). Блоков всего: %4");
inline const QString TicketProgress =
    QStringLiteral("Загрузка фотографии (объект: %1, дата и время: %2, камера № %3), осталось блоков: %4");
inline const QString TicketPhotoLoaded =
    QStringLiteral("Фотография успешно загружена (объект: %1, дата и время: %2, камера № %3).");

// Arrived photos.
inline const QString PhotoNewOnServer =
    QStringLiteral("На сервер поступил новый снимок (объект: %1, дата и время: %2, камера № %3).");
// %1 is the photo's name.
inline const QString PhotoOnlineLoaded = QStringLiteral("Оперативный снимок %1 успешно загружен.");
inline const QString PhotoOnlineFailed = QStringLiteral("Ошибка получения оперативного снимка.");
// %1 is the file name. %2 is the reason, such as the ErrorText of a TPhotoRecordResult.
inline const QString PhotoFileError = QStringLiteral("Файл: %1\r\n%2");
inline const QString PhotoTicketNamesBad = QStringLiteral("Имя файла снимка некорректно.");

// Photo records.
inline const QString PhotoExtensionBad = QStringLiteral("Расширение имени файла некорректно.");
inline const QString PhotoServerBad = QStringLiteral("Номер сервера некорректен.");
inline const QString PhotoObjectBad = QStringLiteral("Номер объекта некорректен.");
inline const QString PhotoNameFormatBad = QStringLiteral("Формат имени файла снимка некорректен.");
inline const QString PhotoImageBad = QStringLiteral("Формат изображения некорректен (или файл поврежден).");
// %1 and %2 are the server and object numbers, as in the folder name "<sss>-<oooooo>". The filled
// text is read back from the "ObjectStr" field by TPhotoCardModel::CardText.
inline const QString PhotoObjectStr = QStringLiteral("Объект: %1-%2");
// Spans two lines through "\r\n". CardText turns that into "\n" when it builds a card.
inline const QString PhotoDateStr = QStringLiteral("Дата: %1\r\nВремя: %2");
inline const QString PhotoCameraStr = QStringLiteral("Камера № %1");

// The archive.
inline const QString ArchiveDownloadFailed = QStringLiteral("Ошибка загрузки данных с сервера.\r\n%1");
inline const QString ArchiveNoFiles = QStringLiteral("Файлы снимков не найдены.");
inline const QString ArchiveProgress = QStringLiteral("Идет процесс загрузки\r\nархивных фотоснимков...");
// %1 is the photo, %2 the reason.
inline const QString ArchivePhotoFailed = QStringLiteral("Снимок %1 загружен из архива с ошибкой.\r\n%2");
inline const QString ArchiveLoaded = QStringLiteral("Загружено из архива успешно: %1");
// %1 is the number of errors, %2 their texts.
inline const QString ArchiveErrors = QStringLiteral("Ошибки загрузки (%1): \r\n%2");
// Four markers for the object and camera values shown in the archive group's caption, filled in
// order.
inline const QString ArchiveGroupCaption = QStringLiteral(" Архив для объектов [ %1 / %2 ] и камер [ %3 / %4 ] ");

// Controls and menus.
inline const QString CameraCurrentObject = QStringLiteral("Текущий объект:");
inline const QString CameraOnlinePage = QStringLiteral("Оперативные снимки");
inline const QString CameraArchivePage = QStringLiteral("Архив снимков");
inline const QString CameraOperations = QStringLiteral("Операции");
inline const QString CameraTakePhoto = QStringLiteral("Сделать снимок");
// Same words as PhotoCameraStr, kept separate for the menu item.
inline const QString CameraItem = QStringLiteral("Камера № %1");
inline const QString CameraMassShot = QStringLiteral("Массовая съемка (все камеры)");
inline const QString CameraLoadArchive = QStringLiteral("Загрузить архивные снимки ...");
inline const QString CameraLoadArchiveButton = QStringLiteral("Загрузить архивные снимки");
inline const QString CameraClearOnline = QStringLiteral("Очистить список оперативных снимков");
inline const QString CameraClearArchive = QStringLiteral("Очистить список архивных снимков");
inline const QString CameraClearPreview = QStringLiteral("Очистить детальный просмотр");
inline const QString CameraResetDates = QStringLiteral("Сброс фильтра даты и времени");
inline const QString CameraCheckAll = QStringLiteral("Отметить все");
inline const QString CameraUncheckAll = QStringLiteral("Снять все отметки");
inline const QString CameraDownloadEnabled = QStringLiteral("Загружать с сервера");
inline const QString CameraLoadAndAppend = QStringLiteral("Не очищать окно архива");
inline const QString CameraStretch = QStringLiteral("Растянуть");
inline const QString CameraDateBeg = QStringLiteral("С:");
inline const QString CameraDateEnd = QStringLiteral("По:");
inline const QString CameraTimeBeg = QStringLiteral("Время с");
inline const QString CameraTimeEnd = QStringLiteral("Время по");
// %1 is the current record, %2 the record count.
inline const QString CameraRecordOf = QStringLiteral("Запись: %1 из %2");

// Colours of the message panel, as RGB.
inline constexpr QRgb CameraTextColor = 0xFF000000;  // the normal text colour
// QRgb values carry alpha in the top byte, and FF keeps these colours opaque.
inline constexpr QRgb CameraRed = 0xFFFF0000;
inline constexpr QRgb CameraGreen = 0xFF008000;
inline constexpr QRgb CameraBlue = 0xFF0000FF;
inline constexpr QRgb CameraInfoGrey = 0xFFA0A0A4; // 10789024 as blue-green-red bytes

} // namespace zemlar::texts
