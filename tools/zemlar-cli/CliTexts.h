#pragma once
// Texts of zemlar-cli: usage and its own errors. The errors of loading and
// evaluating are the client's own texts.

#include <QString>

namespace zemlar::texts {

inline const QString CliUsage = QStringLiteral(
    "Использование:\n"
    "  %1 stats  --object N --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--work-from Ч:ММ] [--work-to Ч:ММ] [--fuel Л]\n"
    "  %1 track  --object N --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ\n"
    "  %1 export --object N --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ --format gpx|kml|csv -o ФАЙЛ\n"
    "  %1 route  --object N --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--filter ИМЯ=ЗНАЧЕНИЕ ...] [--offline]\n"
    "  %1 mdat ФАЙЛ.mdat\n"
    "  %1 import-dat ФАЙЛ.dat --object N --day ДД.ММ.ГГГГ [--server N] -o ФАЙЛ.mdat|КАТАЛОГ\n"
    "  %1 sensors --objects N[,N...] --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ --sensor ДАТЧИК ... (справка: sensors --help)\n"
    "  %1 fetch  --objects N[,N...] --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--photos] [--threads K]\n"
    "           [--mode reconnect|relogon|keep]\n"
    "\n"
    "stats   периоды движения и стоянок в рабочее время (CSV: type;from;to;km;fuel;avg_kmh;max_kmh)\n"
    "        и итоговые длительности стоянок и движения;\n"
    "track   сегменты трека (CSV: type;from;to;points;km);\n"
    "export  трек в файл: GPX 1.1, KML 2.2 или CSV (time;lat;lng;speed;ignition);\n"
    "route   стадии маршрута (остановки, движение, нет данных) по файлам дней .mdat сервера 0\n"
    "        (CSV: id;kind;from;to;points;m;max_kmh;avg_kmh); --filter меняет параметр встроенного\n"
    "        фильтра (MinMoveSpeed=5, BetweenPointMaxSeconds=600, ...); маршруты дней кэшируются;\n"
    "mdat    заголовок файла дня программы (ключ: значение), первая и последняя точки (CSV);\n"
    "import-dat  файл истории (.dat) за день в файл дня программы (.mdat); имя файла\n"
    "        дня строится по серверу, объекту и дню (001-000145-20120306.mdat);\n"
    "fetch   файлы дней (или фото) объектов с сервера архива в рабочие каталоги программы\n"
    "        с импортом, журнал в stdout; код 1 после ошибки или прерывания (Ctrl+C).\n"
    "\n"
    "  --object N        номер объекта из настроек приложения\n"
    "  --from, --to      период, даты включительно\n"
    "  --work-from, --work-to  рабочее время (по умолчанию сохраненное в настройках)\n"
    "  --fuel Л          расход топлива, л на 100 км (по умолчанию из настроек объекта)\n"
    "  --offline         только файлы, уже загруженные в DATA/<объект>/, без сервера архива\n"
    "  -h, --help        эта справка\n"
    "\n"
    "Сервер архива, порт и учетная запись берутся из файла настроек клиента:\n"
    "  %2\n"
    "Файлы, уже загруженные ранее, повторно не загружаются.\n"
    "\n"
    "Код завершения: 0 - успешно, 1 - данные не получены, 2 - ошибка в аргументах.\n");

inline const QString CliUnknownCommand = QStringLiteral("Неизвестная команда: \"%1\". Справка: --help");
inline const QString CliNoCommand = QStringLiteral("Не задана команда (stats, track, export, route, mdat или import-dat). Справка: --help");
inline const QString CliBadArgument = QStringLiteral("Лишний аргумент: \"%1\". Справка: --help");
inline const QString CliMissingOption = QStringLiteral("Не задан параметр --%1.");
inline const QString CliBadObject = QStringLiteral("Некорректный номер объекта: \"%1\".");
inline const QString CliUnknownObject = QStringLiteral("Объект %1 отсутствует в настройках приложения.");
inline const QString CliBadDate = QStringLiteral("Некорректная дата: \"%1\" (ожидается ДД.ММ.ГГГГ).");
inline const QString CliBadPeriod = QStringLiteral("Начало периода %1 позже его конца %2.");
inline const QString CliBadTime = QStringLiteral("Некорректное время: \"%1\" (ожидается Ч:ММ).");
inline const QString CliBadFuel = QStringLiteral("Некорректный расход топлива: \"%1\".");
inline const QString CliBadFormat = QStringLiteral("Неизвестный формат: \"%1\" (gpx, kml или csv).");
inline const QString CliNoOptionsFile = QStringLiteral("Файл настроек не найден: %1");
inline const QString CliWriteFailed = QStringLiteral("Не удалось записать файл %1: %2");
inline const QString CliLoadFailed = QStringLiteral("Архив за указанный период не загружен.");

} // namespace zemlar::texts
