/*
 * Keeps a window's settings as string entries of the store, under keys made of the class name, a
 * dot and a path: integers as decimal text, flags as "1" or "0", placement as a state plus four
 * coordinates, and layouts as upper-case hex beside a version entry. Every reader treats a
 * negative RestoreString answer as a missing key and then leaves its output untouched.
 */
#include "shell/FormStoredValues.h"

#include "shell/ExpertStore.h"

namespace zemlar {

// Example: a work area at (0, 0) sized 1920×1040 and a window of 801×600 give (1119 / 2, 440 / 2)
// = (559, 220).
QPoint CentredInWorkArea(const QRect &workArea, const QSize &window)
{
    return {workArea.left() + (workArea.width() - window.width()) / 2,
            workArea.top() + (workArea.height() - window.height()) / 2};
}

TFormStoredValues::TFormStoredValues(TZemlarExpertStore &store, const QString &className)
    : FStore(store), FClassName(className)
{
}

QString TFormStoredValues::Key(const QString &path) const
{
    return FClassName + QLatin1Char('.') + path;
}

void TFormStoredValues::WriteInteger(const QString &path, int value)
{
    FStore.StoreString(Key(path), QString::number(value));
}

bool TFormStoredValues::ReadInteger(const QString &path, int &value) const
{
    QString text;
    if (FStore.RestoreString(Key(path), text) < 0)
        return false;
    bool ok = false;
    // Surrounding blanks are dropped, so " 42 " reads as 42, while "4x" fails and the value keeps
    // what it had.
    const int result = text.trimmed().toInt(&ok);
    if (ok)
        value = result;
    return ok;
}

void TFormStoredValues::WriteFlag(const QString &path, bool value)
{
    FStore.StoreString(Key(path), value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TFormStoredValues::ReadFlag(const QString &path, bool &value) const
{
    QString text;
    // Only the exact texts "1" and "0" count, so " 1" or "true" leave the value alone.
    if (FStore.RestoreString(Key(path), text) < 0 || (text != QLatin1String("1") && text != QLatin1String("0")))
        return false;
    value = text == QLatin1String("1");
    return true;
}

void TFormStoredValues::WriteString(const QString &path, const QString &value)
{
    FStore.StoreString(Key(path), value);
}

bool TFormStoredValues::ReadString(const QString &path, QString &value) const
{
    QString text;
    if (FStore.RestoreString(Key(path), text) < 0)
        return false;
    value = text;
    return true;
}

void TFormStoredValues::WritePlacement(const TWindowPlacement &placement)
{
    WriteInteger(QStringLiteral("WindowState"), placement.WindowState);
    // A minimised or maximised window writes only its state, so the last normal bounds stay in the
    // store for when it is shown normally again.
    if (placement.WindowState != swsNormal)
        return;
    WriteInteger(QStringLiteral("Left"), placement.Bounds.left());
    WriteInteger(QStringLiteral("Top"), placement.Bounds.top());
    WriteInteger(QStringLiteral("Width"), placement.Bounds.width());
    WriteInteger(QStringLiteral("Height"), placement.Bounds.height());
}

TWindowPlacement TFormStoredValues::ReadPlacement(const TWindowPlacement &current) const
{
    TWindowPlacement result = current;
    int state = result.WindowState;
    // A state that is unreadable or outside 0..2 is ignored, and the current state stays.
    if (ReadInteger(QStringLiteral("WindowState"), state) && state >= swsNormal && state <= swsMaximized)
        result.WindowState = state;
    if (result.WindowState != swsNormal)
        return result;
    int left = result.Bounds.left(), top = result.Bounds.top();
    int width = result.Bounds.width(), height = result.Bounds.height();
    // Each coordinate falls back on its own, so a store holding only Left keeps the current top,
    // width and height.
    ReadInteger(QStringLiteral("Left"), left);
    ReadInteger(QStringLiteral("Top"), top);
    ReadInteger(QStringLiteral("Width"), width);
    ReadInteger(QStringLiteral("Height"), height);
    result.Bounds = QRect(left, top, width, height);
    return result;
}

void TFormStoredValues::StoreLayout(const QString &key, const QByteArray &layout, const QString &version)
{
    // Skipping an empty layout keeps whatever layout and version were stored before.
    if (layout.isEmpty())
        return;
    FStore.StoreString(key, QString::fromLatin1(layout.toHex().toUpper()));
    FStore.StoreString(key + QStringLiteral("_Version"), version);
}

bool TFormStoredValues::RestoreLayout(const QString &key, const QString &version, QByteArray &layout) const
{
    QString storedVersion, hex;
    // The version is checked first, and on a mismatch the hex entry is never read.
    if (FStore.RestoreString(key + QStringLiteral("_Version"), storedVersion) < 0 || storedVersion != version)
        return false;
    if (FStore.RestoreString(key, hex) < 0)
        return false;
    layout = QByteArray::fromHex(hex.toLatin1());
    return true;
}

} // namespace zemlar
