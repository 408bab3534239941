#pragma once
// The comma text of a list of strings: items separated by ",", an item
// written in double quotes (inner quotes doubled) when it holds a blank, a
// control character, a quote or a comma; a list of one empty item is "".

#include <QString>
#include <QStringList>

namespace zemlar {

QString ToCommaText(const QStringList &items);

// Reading splits at commas and, outside quotes, at blanks and control
// characters too; blanks around items are dropped, a quoted item is taken
// whole, and a comma at the very end adds an empty last item.
QStringList FromCommaText(const QString &text);

} // namespace zemlar
