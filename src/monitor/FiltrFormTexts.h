#pragma once
// Texts of the track filter window "Настройка фильтра".

#include <QString>

namespace zemlar::texts::filtr_form {

inline const QString Caption = QStringLiteral("Настройка фильтра");
inline const QString FiltrEnable = QStringLiteral("Включить фильтр");
inline const QString ParametersGroup = QStringLiteral(" Параметры фильтра ");
inline const QString MinVelocity = QStringLiteral("Минимальная скорость");
inline const QString MaxVelocity = QStringLiteral("Максимальная скорость");
inline const QString MaxDistance = QStringLiteral("Максимальная дистанция");
inline const QString EngineRuns = QStringLiteral("Работа двигателя");
inline const QString BoardVoltage = QStringLiteral("Напряжение на аккумуляторе < ");
inline const QString VoltageUnit = QStringLiteral("В.");
inline const QString ParkingBefore = QStringLiteral("Считать стоянку более");
inline const QString ParkingAfter = QStringLiteral("сек. парковкой");
inline const QString Apply = QStringLiteral("Применить");
inline const QString Close = QStringLiteral("Закрыть");

} // namespace zemlar::texts::filtr_form
