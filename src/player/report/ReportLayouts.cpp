/*
 * Reads and writes named table layouts through the store, with every key prefixed by the window's
 * class name. Save and Remove keep the comma-joined name list and the active name in step with the
 * layout entries. Layout turns the stored hexadecimal text back into bytes and refuses text that
 * is not made of whole pairs of hex digits.
 */
#include "player/report/ReportLayouts.h"

#include "player/report/ReportTexts.h"
#include "shell/Errors.h"
#include "shell/ExpertStore.h"

#include <cctype>

namespace zemlar {

TReportViewLayouts::TReportViewLayouts(TZemlarExpertStore &AStore, const QString &AClassName)
    : FStore(AStore), FClassName(AClassName)
{
}

QStringList TReportViewLayouts::Names() const
{
    const QString text = FStore.RestoreStringDef(Key(QStringLiteral(".ViewMenu")), QString());
    // Empty text gives an empty list rather than the single empty name that split would return.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

QString TReportViewLayouts::Active() const
{
    return FStore.RestoreStringDef(Key(QStringLiteral(".ViewMenu.Active")), QString());
}

void TReportViewLayouts::SetActive(const QString &AName)
{
    FStore.StoreString(Key(QStringLiteral(".ViewMenu.Active")), AName);
}

bool TReportViewLayouts::Exists(const QString &AName) const
{
    return Names().contains(AName);
}

void TReportViewLayouts::CheckSavable(const QByteArray &ALayout, const QByteArray &ADefaults)
{
    if (ALayout == ADefaults)
        throw EZemlarExpertReportError(texts::LayoutEqualsDefaults);
}

void TReportViewLayouts::Save(const QString &AName, const QByteArray &ALayout, const QByteArray &ADefaults)
{
    CheckSavable(ALayout, ADefaults);
    // The name is a list entry and part of a key: no separator, no line break.
    if (AName.trimmed().isEmpty())
        throw EZemlarExpertReportError(texts::LayoutEmptyName);
    // A name such as "a,b" throws LayoutBadName with the name filled in; trimming applies only to
    // the emptiness check, so surrounding spaces are stored as given.
    if (AName.contains(QLatin1Char(',')) || AName.contains(QLatin1Char('\n')) || AName.contains(QLatin1Char('\r')) ||
        AName.contains(QLatin1Char(']')) || AName.contains(QLatin1Char('=')))
        throw EZemlarExpertReportError(texts::LayoutBadName.arg(AName));
    // toHex gives two lower-case digits per byte and toUpper raises them, so bytes 0x0A 0xFF are
    // stored as "0AFF".
    FStore.StoreString(Key(QStringLiteral(".View[") + AName + QLatin1Char(']')),
                       QString::fromLatin1(ALayout.toHex().toUpper()));
    QStringList names = Names();
    // Saving under a listed name overwrites its entry and keeps its place in the list.
    if (!names.contains(AName)) {
        names << AName;
        WriteNames(names);
    }
    SetActive(AName);
}

std::optional<QByteArray> TReportViewLayouts::Layout(const QString &AName) const
{
    QString text;
    // A negative result from RestoreString is taken as a missing entry.
    if (FStore.RestoreString(Key(QStringLiteral(".View[") + AName + QLatin1Char(']')), text) < 0)
        return std::nullopt;
    const QByteArray hex = text.toLatin1();
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    // Each byte needs two digits, so "ABC" gives none rather than a partial layout.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

void TReportViewLayouts::Remove(const QString &AName)
{
    FStore.DeleteString(Key(QStringLiteral(".View[") + AName + QLatin1Char(']')));
    QStringList names = Names();
    // removeAll also drops duplicate entries; an unlisted name leaves the list as it was, though
    // it is written back anyway.
    names.removeAll(AName);
    WriteNames(names);
    if (Active() == AName)
        SetActive(QString());
}

void TReportViewLayouts::Clear()
{
    // Only entries named in the list are deleted; layout keys that are not listed stay in the
    // store.
    for (const QString &name : Names())
        FStore.DeleteString(Key(QStringLiteral(".View[") + name + QLatin1Char(']')));
    WriteNames({});
    SetActive(QString());
}

void TReportViewLayouts::WriteNames(const QStringList &ANames)
{
    FStore.StoreString(Key(QStringLiteral(".ViewMenu")), ANames.join(QLatin1Char(',')));
}

} // namespace zemlar
