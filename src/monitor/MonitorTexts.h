#pragma once
// User-visible texts of the monitoring window.

#include <QString>
#include <array>

namespace zemlar::texts {

inline const QString MainFormCaption = QStringLiteral("Zemlar 2011 Personal");
inline const QString EmptyObjectList = QStringLiteral("Список объектов пуст");

// Design captions of the object table, used until the options name them.
inline const std::array<QString, 20> DesignColumnCaptions = {
    QStringLiteral("№ Объекта"),
    QStringLiteral("Комментарий"),
    QStringLiteral("Канал"),
    QStringLiteral("Зажигание включено"),
    QStringLiteral("Скорость"),
    QStringLiteral("Время"),
    QStringLiteral("Дата"),
    QStringLiteral("Широта"),
    QStringLiteral("Долгота"),
    QStringLiteral("Тревожная кнопка"),
    QStringLiteral("Концевик кунга"),
    QStringLiteral("Датчик крышки бензобака"),
    QStringLiteral("Выход №1"),
    QStringLiteral("Выход №2"),
    QStringLiteral("Реле №1"),
    QStringLiteral("Реле №2"),
    QStringLiteral("Реле №3"),
    QStringLiteral("Напряжение бортовой сети"),
    QStringLiteral("Уровень топлива"),
    QStringLiteral("Температура"),
};

inline const QString InvalidReading = QStringLiteral("...");
inline const QString NoCoordinate = QStringLiteral("----");

inline const QString DemoObjectNote = QStringLiteral("Демо-объект");
inline const QString DemoFinishedText = QStringLiteral(
    "Воспроизведение Демо-трека завершено\r\nДля повторного воспроизведения нажмите кнопку \"Подключиться\"");
inline const QString DemoFinishedCaption = QStringLiteral("Демо-режим");
inline const QString InfoDisconnected = QStringLiteral(" Произведено отключение от сервера");
inline const QString InfoTimeOnlyPrefix = QStringLiteral("Получены данные по объекту ");
inline const QString InfoTimeOnlySeparator = QStringLiteral("  : ");
inline const QString InfoTimeOnlySuffix = QStringLiteral(" Координаты отсутствуют.");

// The reconnect question and the authorisation box are texts of the session (link/SessionTexts.h).

inline const QString UserCancelText = QStringLiteral("Процесс прерван пользователем.");
inline const QString DataFilesNotFoundText = QStringLiteral("Файлы данных за указанный период не найдены.");
inline const QString PictureFilesNotFoundText = QStringLiteral("Файлы снимков за указанный период не найдены.");

// Bottom bar.
inline const QString ConnectCaption = QStringLiteral("Подключиться");
inline const QString DisconnectCaption = QStringLiteral("Отключиться");
inline const QString OptionsCaption = QStringLiteral("Настройки");
inline const QString RelayCaption = QStringLiteral("Реле");
inline const QString PlayerCaption = QStringLiteral("Плеер");
inline const QString CameraCaption = QStringLiteral("Камера");
inline const QString StatisticsCaption = QStringLiteral("Статистика");
inline const QString GeneralStatisticsCaption = QStringLiteral("Общая");
inline const QString DiscreteSensorsReportCaption = QStringLiteral("Отчет по дискретным датчикам");
inline const QString LoadTrackCaption = QStringLiteral("Загрузить");
inline const QString AboutCaption = QStringLiteral("О программе");
inline const QString RedrawMarkersCaption = QStringLiteral("Все маркеры");
inline const QString ClearTrackCaption = QStringLiteral("Стереть");
inline const QString GridPanelCaption = QStringLiteral("Информационная панель");

// Map tool bar and map loading.
inline const QString GoogleCaption = QStringLiteral("Google");
inline const QString YandexCaption = QStringLiteral("Yandex");
inline const QString AutoCenterCaption = QStringLiteral("Центрировать");
inline const QString MapReboundCaption = QStringLiteral("Автомасштаб");
inline const QString GoogleOnlySuffix = QStringLiteral(" (только для Google)");
// Entries of the map type list for the TWebMapType values 1 to 7.
inline const std::array<QString, 7> MapTypeCaptions = {
    QStringLiteral("Схема"),
    QStringLiteral("Спутник"),
    QStringLiteral("Схема + спутник"),
    QStringLiteral("OpenStreetMap") + GoogleOnlySuffix,
    QStringLiteral("Карты Mail.Ru") + GoogleOnlySuffix,
    QStringLiteral("2GIS") + GoogleOnlySuffix,
    QStringLiteral("MapQuest") + GoogleOnlySuffix,
};
inline const QString MapLoadErrorCaption = QStringLiteral("Ошибка загрузки карты!");
inline const QString PageLoadErrorText = QStringLiteral("Ошибка загрузки карты ");
inline const QString PageLoadErrorCaption = QStringLiteral("Загрузка карты");
inline const QString HttpServerErrorCaption = QStringLiteral("Внимание!");

// History display and "Загрузить".
inline const QString HistoryProgressPrefix = QStringLiteral(" Загружено : ");
inline const QString HistoryProgressSuffix = QStringLiteral(" %");
inline const QString HistoryDisplayed = QStringLiteral(" Данные загружены.");
inline const QString ParkingTitlePrefix = QStringLiteral(" Стоянка ");
inline const QString DemoTrackLoadText =
    QStringLiteral("В демонстрационном режиме функция загрузки трека с сервера недоступна!");
inline const QString NoHistoryPointsText = QStringLiteral("Отсутствуют точки для отображения за указанный период!");
inline const QString SegmentLimitText = QStringLiteral("Достигнут максимальный объем количества сегментов!");
inline const QString SegmentLimitCaption = QStringLiteral("Ошибка!");
inline const QString HistoryWarningCaption = QStringLiteral("Внимание!");

} // namespace zemlar::texts
