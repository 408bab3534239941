#pragma once
// User-visible texts of the application shell.

#include <QString>

namespace zemlar::texts {

inline const QString InitFailed = QStringLiteral("Ошибка инициализации приложения.");
inline const QString NotImplemented = QStringLiteral("Данная функция в текущей версии не реализована.");
inline const QString UnderConstruction = QStringLiteral("Данная функция находится в стадии реализации.");
// The message of an exception that is not a std::exception.
inline const QString UnknownError = QStringLiteral("Неизвестная ошибка.");

// Data messages and the store; %1 is the value's name or the class name.
inline const QString DataMessageReadError = QStringLiteral("Формат сообщения некорректен (ошибка чтения %1).");
inline const QString DataMessageLineBreak = QStringLiteral("Значение не может содержать перевод строки (ошибка записи %1).");
inline const QString StoreKeyEquals = QStringLiteral("Ключ не может содержать знак \"=\" (ошибка записи %1).");
inline const QString DataMessageNoStorage = QStringLiteral("Неожиданная ошибка: хранилище текста сообщения не задано.");
inline const QString DataMessageFileCreate = QStringLiteral("Ошибка создания файла %1: %2");
inline const QString DataMessageFileOpen = QStringLiteral("Ошибка открытия файла %1: %2");

// Form framework and progress splash.
inline const QString SplashCaption = QStringLiteral("Подождите");
inline const QString CancelButton = QStringLiteral("Отмена");
inline const QString OKButton = QStringLiteral("OK");
inline const QString MainMenuCaption = QStringLiteral("Главное меню");
inline const QString MainToolBarCaption = QStringLiteral("Главная панель инструментов");
inline const QString SplashNoFormClass = QStringLiteral("Тип сплеш-формы не определен (null).");
inline const QString SplashNoOperation = QStringLiteral("Прикладной вызов не определен (null).");

// Duration editor.
inline const QString MSecEditCaptionMSec = QStringLiteral("Редактор миллисекунд");
inline const QString MSecEditCaptionSec = QStringLiteral("Редактор секунд");
inline const QString MSecEditDays = QStringLiteral("Сутки:");
inline const QString MSecEditHours = QStringLiteral("Часы:");
inline const QString MSecEditMinutes = QStringLiteral("Минуты:");
inline const QString MSecEditSeconds = QStringLiteral("Секунды:");
inline const QString MSecEditMSec = QStringLiteral("Миллисекунды:");
inline const QString MSecEditResult = QStringLiteral(" Итоговое значение ");
inline const QString MSecEditResultInitial = QStringLiteral("000 000 000 мс");
inline const QString MSecEditReset = QStringLiteral("Сброс");
inline const QString MSecEditUnitMSec = QStringLiteral(" мс");
inline const QString MSecEditUnitSec = QStringLiteral(" с");

inline const QString ErrInstanceCount = QStringLiteral("Ошибка получения количества запущенных экземпляров приложения.");
inline const QString ErrVersion = QStringLiteral("Ошибка получения версии приложения.");
inline const QString ErrCompilerVersion = QStringLiteral("Ошибка получения версии компилятора.");
inline const QString ErrBuildDate = QStringLiteral("Ошибка получения даты сборки приложения.");
inline const QString ErrSessionDate = QStringLiteral("Ошибка получения даты запуска приложения.");
inline const QString ErrSessionGUID = QStringLiteral("Ошибка получения идетификатора сеанса приложения.");
inline const QString ErrHostName = QStringLiteral("Ошибка получения имени хоста.");
inline const QString ErrUserName = QStringLiteral("Ошибка получения имени пользователя.");
inline const QString ErrAppDataDir = QStringLiteral("Ошибка получения имени каталога прикладных данных пользователя.");
inline const QString ErrCommonProgramsMenu = QStringLiteral("Ошибка получения имени каталога меню программ всех пользователей.");
inline const QString ErrUserProgramsMenu = QStringLiteral("Ошибка получения имени каталога меню программ текущего пользователя.");
inline const QString ErrUserDocumentsDir = QStringLiteral("Ошибка получения имени каталога документов текущего пользователя.");
inline const QString ErrTitle = QStringLiteral("Ошибка получения наименования приложения.");

inline const QString AlreadyRunning = QStringLiteral("Приложение уже запущено.");
inline const QString RequirementPrefix = QStringLiteral("Для корректной работы программы ");
inline const QString RequireScreen = QStringLiteral("требуется разрешение экрана не менее 1024x600.");
inline const QString RequireDesktop = QStringLiteral("требуется размер рабочего стола не менее 1024x600.");
inline const QString RequireFonts = QStringLiteral("в системе должны использоваться шрифты обычного размера (96 точек на дюйм).");
inline const QString RequireSystem = QStringLiteral("требуется версия Windows не ниже WinXP SP2.");
inline const QString RequireBrowser = QStringLiteral("требуется версия Internet Explorer");
inline const QString RequireBrowserTail = QStringLiteral(" не ниже 8.0 (обнаружена версия ");
inline const QString RequireDatabase = QStringLiteral("в системе должен быть установлен пакет MDAC ");
inline const QString RequireDatabaseTail = QStringLiteral("(Microsoft Database Access Controls) версии 2.7 (или выше).");
inline const QString FolderCreateFailed = QStringLiteral("Ошибка создания рабочего каталога (");
inline const QString TempCleanFailed = QStringLiteral("Ошибка очистки временного каталога.");
inline const QString StoreInitFailed = QStringLiteral("Ошибка инициализации хранилища.");


} // namespace zemlar::texts
