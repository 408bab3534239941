#pragma once
// The progress splash: a small modal window that runs a long operation of
// the calling window in the user-interface thread, with a comment, a
// progress bar and a Cancel button.

#include "shell/FormZemlarExpert.h"
#include "shell/SplashJob.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace zemlar {

class TFormZemlarExpertSplash : public TFormZemlarExpert, public ISplashProgress {
    Q_OBJECT
public:
    // Steps of the progress bar between its minimum and maximum.
    static constexpr int ProgressSteps = 10000;

    explicit TFormZemlarExpertSplash(QWidget *owner = nullptr);

    // Shown and repainted at once.
    void SetComment(const QString &comment) override;
    void SetProgress(double min, double max, double position) override;
    void ProcessMessages() override;
    bool Cancelled() const override { return FCancel; }

    // Asked by every attempt to close the window, after CanClose.
    void SetCloseQuery(std::function<bool()> query) { FCloseQuery = std::move(query); }

    QFrame *PanelMain = nullptr;
    QLabel *LComment = nullptr;
    QProgressBar *PBar = nullptr;
    QPushButton *BtnCancel = nullptr;

signals:
    // The window was shown (not by the window system restoring it).
    void Shown();

public slots:
    // The running operation sees Cancelled() at its next check.
    void BtnCancelClick();

protected:
    bool FormCloseQuery() override;
    void showEvent(QShowEvent *event) override;

private:
    bool FCancel = false;
    std::function<bool()> FCloseQuery;
};

// The splash of route building.
class TFormZemlarExpertBuildRouteSplash : public TFormZemlarExpertSplash {
    Q_OBJECT
public:
    using TFormZemlarExpertSplash::TFormZemlarExpertSplash;
};

// Creates a splash form for an owner.
using TSplashFormClass = std::function<std::unique_ptr<TFormZemlarExpertSplash>(QWidget *owner)>;
template <class TForm>
TSplashFormClass SplashFormClass()
{
    return [](QWidget *owner) { return std::make_unique<TForm>(owner); };
}

// The operation gets the splash it runs under.
using TSplashOperation = std::function<void(TFormZemlarExpertSplash &splash)>;

// Shows one splash modally and runs the operation once the splash is shown,
// from inside its modal loop; the splash closes when the operation ends and
// not before.
class TSplasher {
public:
    TSplasher(const TSplashFormClass &formClass, QWidget *owner, TSplashOperation operation);
    ~TSplasher();

    // The operation's error text, empty on success.
    QString Execute();
    TFormZemlarExpertSplash *Form() const { return FForm.get(); }

private:
    void Start();

    std::unique_ptr<TFormZemlarExpertSplash> FForm;
    TSplashOperation FOnProcess;
    TSplashJob FJob;
};

// Runs the operation under a splash of the given class. Its exceptions, and
// those of this routine, never escape: errorStr receives "ClassName: message"
// (empty on success), and the result tells whether it is empty.
bool RunWithSplash(const TSplashFormClass &formClass, QWidget *owner, QString &errorStr,
                   const TSplashOperation &operation);

} // namespace zemlar
