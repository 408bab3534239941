#pragma once
// Texts of route building: pass comments, progress steps and errors.

#include <QString>

namespace zemlar::texts {

inline const QString StageTableInactive = QStringLiteral("Датасет стадий маршрута объекта не активен.");
inline const QString RouteStreamNull = QStringLiteral("Объект потока не определен (null).");
inline const QString RouteFormatClassName = QStringLiteral("Формат хранения маршрута некорректен (ClassName).");
inline const QString RouteFormatStageCount = QStringLiteral("Формат хранения маршрута некорректен (количество стадий).");
inline const QString RouteFormatPointCount = QStringLiteral("Формат хранения маршрута некорректен (количество точек).");

inline const QString RoutePointsNull = QStringLiteral("Набор точек объекта не определен (null).");
inline const QString RoutePointsInactive = QStringLiteral("Набор точек объекта не активен.");
inline const QString RouteHandleInvalid = QStringLiteral("Идентификатор объекта некорректен.");
inline const QString RouteDatesInvalid = QStringLiteral("Даты начала и окончания некорректны.");
inline const QString RouteNoDataFiles = QStringLiteral("Файлы данных не найдены.");
inline const QString RouteStageTypeInvalid =
    QStringLiteral("Неожиданная ошибка фильтрации маршрута (тип стадии некорректен).");
inline const QString RouteStageTooFewPoints = QStringLiteral(
    "Неожиданная ошибка фильтрации маршрута (стадия предварительно не содержит хотя бы двух точек).");
inline const QString RouteMoveFinalTooFewPoints =
    QStringLiteral("Неожиданная ошибка (участок движения (финальный проход) содержит менее двух точек).");
inline const QString RouteMoveTooFewPoints =
    QStringLiteral("Неожиданная ошибка (участок движения содержит менее двух точек).");
inline const QString RouteCacheFolderFailed = QStringLiteral("Ошибка создания каталога (%1).");
inline const QString RouteCacheWriteFailed = QStringLiteral("Ошибка записи кэш-файла маршрута (%1): %2");
inline const QString RouteDataFileMismatch =
    QStringLiteral("Параметры файла данных не соответсвуют параметрам маршрута.");

inline const QString PassPreparePoints = QStringLiteral("Подготовка массива точек...");
inline const QString PassPrimaryStages = QStringLiteral("Первичная генерация стадий...");
inline const QString PassOptimizeStops = QStringLiteral("Оптимизация стадий стоянок...");
inline const QString PassMergeStages = QStringLiteral("Объединение соседний стадий...");
inline const QString PassDropPoints = QStringLiteral("Удаление точек без стадий...");
inline const QString PassStageParams = QStringLiteral("Генерация параметров стадий...");
inline const QString PassBindObject = QStringLiteral("Привязка параметров объекта...");

inline const QString StepAnalyseFile = QStringLiteral("Анализ файла данных...");
inline const QString StepCacheSearch = QStringLiteral("Поиск маршрута в кэше...");
inline const QString StepLoadFile = QStringLiteral("Загрузка файла данных...");
inline const QString StepBuildRoute = QStringLiteral("Построение маршрута...");
inline const QString StepCacheSave = QStringLiteral("Сохранение маршрута в кэш...");
inline const QString StepFilesLoaded = QStringLiteral("Файлы загружены...");
inline const QString StepConsolidate = QStringLiteral("Консолидация данных...");
inline const QString StepTimeInterval = QStringLiteral("Применение временного интервала...");

} // namespace zemlar::texts
