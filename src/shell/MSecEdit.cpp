/*
 * Converts a duration into the editor's day, hour, minute, second and millisecond fields and back,
 * and writes the total with digits grouped in threes.
 */
#include "shell/MSecEdit.h"

#include "shell/ShellTexts.h"

#include <algorithm>

namespace zemlar {

TMSecEditParts SplitDuration(qint64 AValue, bool AMSec)
{
    TMSecEditParts parts{};
    qint64 value = std::max<qint64>(AValue, 0);
    if (AMSec) {
        // Example: 90061001 ms gives 1 ms, then 90061 s splits into 1 day, 1 hour, 1 minute and 1
        // second.
        parts[mepMSec] = value % 1000;
        value /= 1000;
    }
    parts[mepDays] = value / 86400;
    parts[mepHours] = value / 3600 % 24;
    parts[mepMinutes] = value / 60 % 60;
    parts[mepSeconds] = value % 60;
    return parts;
}

qint64 JoinDuration(const TMSecEditParts &AParts, bool AMSec)
{
    const auto part = [&](TMSecEditPart p) { return std::max<qint64>(AParts[p], 0); };
    const qint64 seconds = part(mepDays) * 86400 + part(mepHours) * 3600 + part(mepMinutes) * 60 + part(mepSeconds);
    return AMSec ? seconds * 1000 + part(mepMSec) : seconds;
}

QString DurationResultText(qint64 AValue, bool AMSec)
{
    const QString digits = QString::number(std::max<qint64>(AValue, 0));
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A blank goes before each digit that begins a group of three counted from the right:
        // "1500" becomes "1 500".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(' ');
        grouped += digits[i];
    }
    return grouped + (AMSec ? texts::MSecEditUnitMSec : texts::MSecEditUnitSec);
}

} // namespace zemlar
