#pragma once
// The small dialogs of the forms: a dialog base with "OK" and "Отмена",
// and the duration editor over it (days, hours, minutes, seconds and, in
// milliseconds mode, milliseconds).

#include "shell/FormZemlarExpert.h"
#include "shell/MSecEdit.h"

#include <array>

class QGroupBox;
class QLabel;
class QSpinBox;

namespace zemlar {

// A dialog with "OK" and "Отмена"; descendants fill in the three steps.
class TZemlarFormDlg : public TFormZemlarExpertDlg {
    Q_OBJECT
public:
    explicit TZemlarFormDlg(QWidget *parent = nullptr, TZemlarExpertStore *store = nullptr);

protected:
    virtual void Init() {}
    virtual void Save() {}
    virtual void UpdateControls() {}
};

class TZemlarFormMSecEdit : public TZemlarFormDlg {
    Q_OBJECT
public:
    explicit TZemlarFormMSecEdit(QWidget *parent = nullptr, TZemlarExpertStore *store = nullptr);

    // Opens the editor over AValue (seconds or milliseconds); on OK the
    // result is in AValue and the answer is true.
    static bool Execute(QWidget *AParent, qint64 &AValue, bool AMSec);

    void SetValue(qint64 AValue, bool AMSec);
    qint64 Value() const;
    bool MSec() const { return FMSec; }

    std::array<QSpinBox *, MSecEditPartCount> Fields{};
    QGroupBox *GBResult = nullptr;
    QLabel *LResult = nullptr;
    QPushButton *BtnReset = nullptr;

protected:
    void UpdateControls() override;

private:
    TMSecEditParts Parts() const;
    std::array<QLabel *, MSecEditPartCount> FLabels{};
    bool FMSec = true;
};

} // namespace zemlar
