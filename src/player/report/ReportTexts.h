/*
 * Holds the user-visible texts of the reports and their window as inline constants, grouped by
 * where they appear. Being inline variables, each text is one shared object across the program.
 */
#pragma once
// Texts of the reports and their window, in one place.

#include <QString>

namespace zemlar::texts {

// Parameters
inline const QString ReportObjectsInvalid = QStringLiteral("Список номеров объектов некорректен (или пуст).");
// Each parameter text names one field of the panel as incorrect: the object list, the date range,
// the two seconds fields and the result state.
inline const QString ReportDatesInvalid = QStringLiteral("Диапазон дат некорректен.");
inline const QString ReportBetweenPointMaxInvalid =
    QStringLiteral("Значение максимального интервала между точками некорректно.");
inline const QString ReportStageDurationMinInvalid =
    QStringLiteral("Значение минимальной длительности стадии объекта некорректно.");
inline const QString ReportSensorInvalid = QStringLiteral("Датчик некорректен некорректно.");
inline const QString ReportResultStateInvalid =
    QStringLiteral("Состояние датчика для вычисления расчетного параметра некорректно.");

// Building
inline const QString ReportDownloadError = QStringLiteral("Ошибка загрузки данных с сервера.");
// Building texts cover missing data files and source data, unexpected failures noted in
// parentheses, and a search that finds no stages.
inline const QString ReportDataFilesNotFound = QStringLiteral("Файлы данных не найдены.");
inline const QString ReportSourceDataNotFound = QStringLiteral("Исходные данные не найдены.");
inline const QString ReportForeignPoint = QStringLiteral("Неожиданная ошибка (неверный номер объекта или сервера).");
inline const QString ReportValueOutOfRange = QStringLiteral("Неожиданная ошибка (величина вне диапазона).");
inline const QString ReportNoStages = QStringLiteral("Стадии изменения параметра объекта не найдены.");
inline const QString ReportStageDatesInvalid = QStringLiteral("Неожиданная ошибка (даты стадии некорректны).");
// The %1 is filled with QString::arg and gives the detail in parentheses; the directory text below
// works the same way.
inline const QString ReportCacheFormatInvalid = QStringLiteral("Формат кэш-файла стадий некорректен (%1).");
inline const QString ReportDirCreateError = QStringLiteral("Ошибка создания каталога (%1).");
inline const QString ReportBuilt = QStringLiteral("Отчет успешно создан.");
// Ends with a colon and a space, so the elapsed time can be appended directly.
inline const QString ReportElapsed = QStringLiteral("Время выполнения: ");
// States that downloading data from the server is unavailable in this build of the program.
inline const QString ReportNoDownloader =
    QStringLiteral("Загрузка данных с сервера недоступна в этой версии программы.");

// Sensor states
inline const QString SensorStateUnknown = QStringLiteral("Не выбрано");
// Off and on are the two sensor states; SensorValueUnknown is a separate text for an unknown
// sensor value.
inline const QString SensorStateOff = QStringLiteral("Выключено");
inline const QString SensorStateOn = QStringLiteral("Включено");
inline const QString SensorValueUnknown = QStringLiteral("Неизвестно");

// The discrete sensors report
inline const QString DiscreteSensorsReportID = QStringLiteral("DiscreteSensors");
// The discrete sensors report's window title; DiscreteSensorsReportID above is an identifier, not
// a caption.
inline const QString DiscreteSensorsReportFormName = QStringLiteral("Отчет по дискретным датчикам");

// Levels and columns
inline const QString LevelDetail = QStringLiteral("Детально");
// The three total levels sum by day, by month and by year, after the detail level.
inline const QString LevelTotalDay = QStringLiteral("Суммарно (по суткам)");
inline const QString LevelTotalMonth = QStringLiteral("Суммарно (по месяцам)");
inline const QString LevelTotalYear = QStringLiteral("Суммарно (по годам)");
// Column captions; ColumnRow heads the row-number column, and the duration captions state their
// unit, seconds.
inline const QString ColumnRow = QStringLiteral("№ п/п");
inline const QString ColumnServerID = QStringLiteral("Сервер");
inline const QString ColumnObjectNumber = QStringLiteral("Объект");
inline const QString ColumnValue = QStringLiteral("Датчик");
inline const QString ColumnDate = QStringLiteral("Дата");
inline const QString ColumnTimeBeg = QStringLiteral("Начало");
inline const QString ColumnTimeEnd = QStringLiteral("Окончание");
inline const QString ColumnDuration = QStringLiteral("Длительность, с");
// The off and on duration captions differ only in "вЫкл." and "вкл.", with the capital letter
// marking the off one.
inline const QString ColumnDuration0 = QStringLiteral("Длительность (вЫкл.), с");
inline const QString ColumnDuration1 = QStringLiteral("Длительность (вкл.), с");
inline const QString ColumnResultDuration = QStringLiteral("Длительность (расчетная), с");
inline const QString ColumnResultParam = QStringLiteral("Расчетный параметр");
inline const QString ColumnYear = QStringLiteral("Год");
inline const QString ColumnMonth = QStringLiteral("Месяц");
inline const QString NoReportData = QStringLiteral("Нет отчетных данных");
// Takes two arguments in order, giving "%1 of %2".
inline const QString NavigatorText = QStringLiteral("%1 из %2");

// Window
inline const QString ReportParamsGroup = QStringLiteral(" Параметры отчета ");
inline const QString ReportExportExpandAll = QStringLiteral("При экспорте разворачивать все группы");
inline const QString ReportCache = QStringLiteral("Кэш отчетов");
inline const QString ActionParams = QStringLiteral("Параметры");
inline const QString ActionBuild = QStringLiteral("Создать");
inline const QString ActionCancel = QStringLiteral("Отмена");
inline const QString ActionView = QStringLiteral("Вид таблиц");
inline const QString ActionExport = QStringLiteral("Экспорт");
inline const QString ActionClose = QStringLiteral("Закрыть");
// Shares its text with ActionViewDefault, yet the two are separate constants and can be changed
// apart.
inline const QString ActionInitParams = QStringLiteral("По умолчанию");
// Export menu entries for XLSX, XML, HTML and plain text; ExportSaved below fills %1 with the
// file.
inline const QString ActionExportToXLSX = QStringLiteral("Формат Excel (XLSX)");
inline const QString ActionExportToXML = QStringLiteral("Формат XML");
inline const QString ActionExportToHTML = QStringLiteral("Формат HTML");
inline const QString ActionExportToText = QStringLiteral("Текстовый формат");
inline const QString ExportDialogTitle = QStringLiteral("Выбор файла для экспорта");
inline const QString ExportSaved = QStringLiteral("Файл %1 успешно сохранен.");
inline const QString LabelObjects = QStringLiteral("Объекты:");
inline const QString NoObjectsChecked = QStringLiteral("Объекты не выбраны");
inline const QString LabelDates = QStringLiteral("Начальная и конечная даты:");
inline const QString LabelBetweenPointMax = QStringLiteral("Максимальный интервал между точками, секунд:");
inline const QString LabelStageDurationMin = QStringLiteral("Минимальная длительность стадии объекта, секунд:");
inline const QString LabelResultFactor = QStringLiteral("Коэффициент расчетного параметра (единиц в час):");
inline const QString LabelSensor = QStringLiteral("Датчик:");
inline const QString LabelState = QStringLiteral("Для состояния:");
inline const QString DownloadEnabled = QStringLiteral("Загружать данные с сервера");

// Saved table layouts
inline const QString ActionViewSave = QStringLiteral("Сохранить");
// The layout menu's entries: save, default, apply, delete and clear.
inline const QString ActionViewDefault = QStringLiteral("По умолчанию");
inline const QString ActionViewApply = QStringLiteral("Применить");
inline const QString ActionViewDelete = QStringLiteral("Удалить");
inline const QString ActionViewClear = QStringLiteral("Очистить");
inline const QString ActionViewFilter = QStringLiteral("Фильтр ...");
inline const QString ActionViewExpand = QStringLiteral("Развернуть уровни");
// The ALL variants differ from the texts around them by the capitalised word alone.
inline const QString ActionViewExpandAll = QStringLiteral("Развернуть ВСЕ уровни");
inline const QString ActionViewCollapse = QStringLiteral("Свернуть уровни");
inline const QString ActionViewCollapseAll = QStringLiteral("Свернуть ВСЕ уровни");
// Entries for grouping the table by the clicked column and for removing the grouping.
inline const QString ActionGroupByColumn = QStringLiteral("Группировать по этому столбцу");
inline const QString ActionUngroup = QStringLiteral("Разгруппировать");
// The filter dialog's caption takes one argument; FilterColumn and FilterText label its column
// choice and its "contains" text.
inline const QString FilterCaption = QStringLiteral("Фильтр (%1)");
inline const QString FilterColumn = QStringLiteral("Столбец:");
inline const QString FilterText = QStringLiteral("Содержит:");
// Thrown by TReportViewLayouts::CheckSavable when the layout equals the defaults.
inline const QString LayoutEqualsDefaults =
    QStringLiteral("Сохраняемые настройки не отличаются от настроек по умолчанию.");
// Thrown by TReportViewLayouts::Save when the name is empty after trimming.
inline const QString LayoutEmptyName = QStringLiteral("Пустое имя настроек недопустимо.");
// Save fills %1 with the refused name via arg.
inline const QString LayoutBadName = QStringLiteral("Имя настроек \"%1\" недопустимо.");
inline const QString LayoutSaveCaption = QStringLiteral("Сохранение вида таблиц");
inline const QString LayoutSavePrompt = QStringLiteral("Введите имя, под которым будут сохранены настройки:");
inline const QString LayoutSaveInitial = QStringLiteral("<новые настройки вида таблиц>");
// The embedded \r\n splits the overwrite question, about a layout already saved under the same
// name, onto two lines.
inline const QString LayoutOverwrite =
    QStringLiteral("Уже существуют настройки, сохраненные под таким же именем.\r\nПереписать их ?");
// Caption for the question box.
inline const QString QuestionCaption = QStringLiteral("Вопрос");

} // namespace zemlar::texts
