#pragma once
// User-visible texts of the mileage statistics and its window "Статистика".

#include <QString>
#include <array>

namespace zemlar::texts {

inline const QString StatisticsFormCaption = QStringLiteral("Статистика");

// The window.
inline const QString StatisticsObjectLabel = QStringLiteral(" Номер объекта:");
inline const QString StatisticsStartLabel = QStringLiteral(" С:");
inline const QString StatisticsFinishLabel = QStringLiteral(" По :");
inline const QString StatisticsLoad = QStringLiteral("Загрузить");
inline const QString StatisticsMileageGroup = QStringLiteral("Пробег");
inline const QString StatisticsClose = QStringLiteral("Закрыть");
inline const QString StatisticsEmptyTable = QStringLiteral("Нет загруженных данных");

// The period table: captions and, for narrow columns, short captions.
inline const std::array<QString, 10> StatisticsColumnCaptions = {
    QStringLiteral("№"),          QStringLiteral("Состояние"),      QStringLiteral("Дата"),
    QStringLiteral("Начало"),     QStringLiteral("Конец"),          QStringLiteral("Длительность"),
    QStringLiteral("Километраж"), QStringLiteral("Расход топлива"), QStringLiteral("Средняя скорость"),
    QStringLiteral("Максимальная скорость"),
};
inline const std::array<QString, 10> StatisticsColumnShortCaptions = {
    QStringLiteral("№"),   QStringLiteral("Сост."), QStringLiteral("Дата"),    QStringLiteral("Нач."),
    QStringLiteral("Кон."), QStringLiteral("Дл."),  QStringLiteral("Км."),     QStringLiteral("Р.Т."),
    QStringLiteral("Ср. ск."), QStringLiteral("Макс. ск."),
};

// The summary table.
inline const QString StatisticsParkingTotal = QStringLiteral("Длительность парковок");
inline const QString StatisticsMovementTotal = QStringLiteral("Длительность движения");
inline const QString StatisticsHoursMinutes = QStringLiteral("%1 ч. %2 мин.");
inline const QString StatisticsMinutes = QStringLiteral("%1 мин.");

// Message boxes.
inline const QString StatisticsAttention = QStringLiteral("Внимание!");
inline const QString StatisticsNotAvailable = QStringLiteral(
    "Статистика недоступна: в демонстрационном режиме, без объектов или с некорректными настройками приложения "
    "расчет невозможен!");
inline const QString StatisticsNoData = QStringLiteral("Нет данных для расчета статистики.");

// The CSV header of the command-line tool.
inline const QString StatisticsCsvHeader = QStringLiteral("type;from;to;km;fuel;avg_kmh;max_kmh");

} // namespace zemlar::texts
