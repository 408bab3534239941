#pragma once
// The duration editor's arithmetic: a duration split into days, hours,
// minutes, seconds and (in milliseconds mode) milliseconds, joined back,
// and the result's text.

#include <QString>

#include <array>

namespace zemlar {

enum TMSecEditPart { mepDays, mepHours, mepMinutes, mepSeconds, mepMSec };
inline constexpr int MSecEditPartCount = 5;
using TMSecEditParts = std::array<qint64, MSecEditPartCount>;

// In seconds mode AValue is seconds and the milliseconds part stays 0.
// Days are not bounded; a negative value splits as 0.
TMSecEditParts SplitDuration(qint64 AValue, bool AMSec);
// Days × 86400 + hours × 3600 + minutes × 60 + seconds, times 1000 plus the
// milliseconds in milliseconds mode; negative parts count as 0.
qint64 JoinDuration(const TMSecEditParts &AParts, bool AMSec);
// "86 400 с", "1 500 мс": digits grouped in threes by blanks.
QString DurationResultText(qint64 AValue, bool AMSec);

} // namespace zemlar
