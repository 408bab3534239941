#pragma once
// The saved table layouts of a report window, kept in the store under the
// window's class name: ".ViewMenu" (the names, comma-separated),
// ".ViewMenu.Active" (the active one) and ".View[<name>]" (a layout as
// upper-case hexadecimal, two digits per byte).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zemlar {

class TZemlarExpertStore;

class TReportViewLayouts {
public:
    TReportViewLayouts(TZemlarExpertStore &AStore, const QString &AClassName);

    QStringList Names() const;
    QString Active() const;
    void SetActive(const QString &AName);
    bool Exists(const QString &AName) const;

    // Refuses a layout equal to the defaults and an empty name
    // (EZemlarExpertReportError); stores it, adds a new name to the list
    // and makes it the active layout.
    static void CheckSavable(const QByteArray &ALayout, const QByteArray &ADefaults);
    void Save(const QString &AName, const QByteArray &ALayout, const QByteArray &ADefaults);
    // The stored layout; none when missing or not hexadecimal.
    std::optional<QByteArray> Layout(const QString &AName) const;
    // Removes the layout and its name; an active one leaves none active.
    void Remove(const QString &AName);
    void Clear();

private:
    QString Key(const QString &ASuffix) const { return FClassName + ASuffix; }
    void WriteNames(const QStringList &ANames);

    TZemlarExpertStore &FStore;
    QString FClassName;
};

} // namespace zemlar
