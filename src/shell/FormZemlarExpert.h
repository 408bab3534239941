#pragma once
// Base windows of the offline side. Every window opens centred on the work
// area, remembers its placement in the store, can refuse to close while it is
// busy and can keep the layouts of its grids.

#include "shell/FormStoredValues.h"

#include <QDialog>

class QFrame;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace zemlar {

class TZemlarExpertStore;

class TFormZemlarExpert : public QDialog {
    Q_OBJECT
public:
    // Without a store the application's store is used; without either no
    // values are kept.
    explicit TFormZemlarExpert(QWidget *parent = nullptr, TZemlarExpertStore *store = nullptr);
    ~TFormZemlarExpert() override;

    // The class name without its namespace: the first part of the store keys.
    QString FormClassName() const;
    TZemlarExpertStore *Store() const { return FStore; }

    // False refuses every attempt to close the window. Showing it sets True.
    bool CanClose() const { return FCanClose; }
    void SetCanClose(bool value) { FCanClose = value; }
    // True: stored values are written when the window closes and when it is
    // destroyed.
    bool AutoWriteStored() const { return FAutoWriteStored; }
    void SetAutoWriteStored(bool value) { FAutoWriteStored = value; }

    // Descendants call InitStored and ReadStored at the end of their
    // construction and add their own keys, calling these. The destructor
    // writes the base keys only: descendants with keys of their own write
    // them in their destructors.
    virtual void InitStored() {}
    virtual void WriteStored();
    virtual void ReadStored();
    virtual bool IsModified() const { return false; }

    // Top-left corner at the centre of the work area of the window's screen.
    void CentreOnWorkArea();

    // The layout of a table view (header, then a 4-byte little-endian filter
    // flag and the filter of its sorting proxy model when one is set) or of
    // a tree view (its header); nothing for other components.
    static QByteArray WriteComponentLayout(QObject *component);
    static void ReadComponentLayout(QObject *component, const QByteArray &layout);
    // The key defaults to "<ClassName>.<component name>". A layout stored
    // with another version text is not restored.
    void StoreComponentLayout(QObject *component, const QString &version, const QString &key = QString());
    void RestoreComponentLayout(QObject *component, const QString &version, const QString &key = QString());

public slots:
    void setVisible(bool visible) override;
    // Every close of the window ends here; it is refused unless
    // FormCloseQuery allows it.
    void done(int result) override;

protected:
    virtual bool FormCloseQuery() { return FCanClose; }
    void showEvent(QShowEvent *event) override;
    // This window's keys; only while Store() is set and not from a destructor.
    TFormStoredValues StoredValues() const;
    // State, position and size as the store keeps them.
    TWindowPlacement CurrentPlacement() const;

private:
    TZemlarExpertStore *FStore = nullptr;
    // The class name as last seen outside destruction: the destructor runs
    // when only the base part is left.
    mutable QString FStoredClassName;
    bool FCanClose = true;
    bool FAutoWriteStored = true;
};

// A dialog with OK and Cancel at the bottom right; the descendant fills
// ClientArea().
class TFormZemlarExpertDlg : public TFormZemlarExpert {
    Q_OBJECT
public:
    explicit TFormZemlarExpertDlg(QWidget *parent = nullptr, TZemlarExpertStore *store = nullptr);

    QWidget *ClientArea() const { return FClientArea; }

    QFrame *PanelButtons = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

private:
    QWidget *FClientArea = nullptr;
};

// A stand-alone tool window with a main menu, a tool bar and a status bar.
class TFormZemlarExpertChild : public TFormZemlarExpert {
    Q_OBJECT
public:
    explicit TFormZemlarExpertChild(QWidget *parent = nullptr, TZemlarExpertStore *store = nullptr);

    QWidget *ClientArea() const { return FClientArea; }
    // Called when the window's parameters were changed from outside.
    virtual void ParamsUpdated() {}

    QMenuBar *BMMainMenu = nullptr;
    QToolBar *BMMainToolBar = nullptr;
    QStatusBar *SBMain = nullptr;

private:
    QWidget *FClientArea = nullptr;
};

// A window owned by its owner's window: it stays above it and is minimised
// with it.
class TFormZemlarExpertOwned : public TFormZemlarExpert {
    Q_OBJECT
public:
    explicit TFormZemlarExpertOwned(QWidget *owner, TZemlarExpertStore *store = nullptr);
};

} // namespace zemlar
