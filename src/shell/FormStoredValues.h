#pragma once
// What the framework windows keep in the store, without the windows: keys
// made of the window's class name, "." and a property path; placement,
// centring on the work area, component layouts with their version.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace zemlar {

class TZemlarExpertStore;

// Window states as stored.
enum TStoredWindowState { swsNormal = 0, swsMinimized = 1, swsMaximized = 2 };

struct TWindowPlacement {
    int WindowState = swsNormal;
    QRect Bounds; // left, top, width and height of the window in its normal state

    friend bool operator==(const TWindowPlacement &, const TWindowPlacement &) = default;
};

// Top-left corner that centres a window of the given size in the work area
// (halves rounded down, from the work area's top-left corner).
QPoint CentredInWorkArea(const QRect &workArea, const QSize &window);

class TFormStoredValues {
public:
    TFormStoredValues(TZemlarExpertStore &store, const QString &className);

    const QString &ClassName() const { return FClassName; }
    // "<ClassName>.<path>"
    QString Key(const QString &path) const;

    // Readers leave the value unchanged and return false when the key is
    // missing or its value does not convert.
    void WriteInteger(const QString &path, int value);
    bool ReadInteger(const QString &path, int &value) const;
    // Flags are "1" or "0".
    void WriteFlag(const QString &path, bool value);
    bool ReadFlag(const QString &path, bool &value) const;
    void WriteString(const QString &path, const QString &value);
    bool ReadString(const QString &path, QString &value) const;

    // ".WindowState", and only for a normal window also ".Left", ".Top",
    // ".Width" and ".Height".
    void WritePlacement(const TWindowPlacement &placement);
    // The stored state over the current one; when the result is normal,
    // each stored coordinate over the current one.
    TWindowPlacement ReadPlacement(const TWindowPlacement &current) const;

    // A layout under a full key as upper-case hexadecimal, and
    // key + "_Version" = version; an empty layout stores nothing.
    void StoreLayout(const QString &key, const QByteArray &layout, const QString &version);
    // Only a layout stored with exactly this version text.
    bool RestoreLayout(const QString &key, const QString &version, QByteArray &layout) const;

private:
    TZemlarExpertStore &FStore;
    QString FClassName;
};

} // namespace zemlar
