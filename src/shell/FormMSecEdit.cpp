/*
 * Builds a modal dialog that edits a duration as days, hours, minutes, seconds and optionally
 * milliseconds. SetValue splits a value into the spin boxes, every change recolors the fields and
 * refreshes the result label, and Value joins the fields back through JoinDuration with the same
 * unit. Execute wraps the whole round trip for callers and returns the joined value only on
 * acceptance.
 */
#include "shell/FormMSecEdit.h"

#include "shell/ShellTexts.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zemlar {

namespace {

// A field other than 0 stands out in money green.
const QColor FieldSetColor(0xC0, 0xDC, 0xC0);

} // namespace

TZemlarFormDlg::TZemlarFormDlg(QWidget *parent, TZemlarExpertStore *store) : TFormZemlarExpertDlg(parent, store) {}

TZemlarFormMSecEdit::TZemlarFormMSecEdit(QWidget *parent, TZemlarExpertStore *store) : TZemlarFormDlg(parent, store)
{
    setObjectName(QStringLiteral("ZemlarFormMSecEdit"));
    setWindowTitle(texts::MSecEditCaptionMSec);
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(10, 10, 10, 0);
    auto *form = new QFormLayout;
    const QString captions[MSecEditPartCount] = {texts::MSecEditDays, texts::MSecEditHours, texts::MSecEditMinutes,
                                                 texts::MSecEditSeconds, texts::MSecEditMSec};
    const char *names[MSecEditPartCount] = {"SEDays", "SEHours", "SEMinutes", "SESeconds", "SEMSec"};
    // Fields, labels, captions and object names share one part index, which the part constants
    // such as mepDays and mepMSec also use.
    for (int i = 0; i < MSecEditPartCount; ++i) {
        Fields[i] = new QSpinBox(ClientArea());
        Fields[i]->setObjectName(QString::fromLatin1(names[i]));
        Fields[i]->setRange(0, 999999);
        Fields[i]->setAutoFillBackground(true);
        FLabels[i] = new QLabel(captions[i], ClientArea());
        form->addRow(FLabels[i], Fields[i]);
        // Each change refreshes the colors and the result text at once.
        connect(Fields[i], &QSpinBox::valueChanged, this, [this] { UpdateControls(); });
    }
    layout->addLayout(form);
    GBResult = new QGroupBox(texts::MSecEditResult, ClientArea());
    auto *result = new QHBoxLayout(GBResult);
    LResult = new QLabel(texts::MSecEditResultInitial, GBResult);
    LResult->setObjectName(QStringLiteral("LResult"));
    result->addWidget(LResult, 1);
    BtnReset = new QPushButton(texts::MSecEditReset, GBResult);
    BtnReset->setObjectName(QStringLiteral("BtnReset"));
    BtnReset->setAutoDefault(false);
    result->addWidget(BtnReset);
    layout->addWidget(GBResult);
    // Each setValue(0) fires valueChanged, so colors and result refresh during the reset.
    connect(BtnReset, &QPushButton::clicked, this, [this] {
        for (QSpinBox *field : Fields)
            field->setValue(0);
        Fields[mepDays]->setFocus();
    });
}

bool TZemlarFormMSecEdit::Execute(QWidget *AParent, qint64 &AValue, bool AMSec)
{
    TZemlarFormMSecEdit dialog(AParent);
    dialog.SetValue(AValue, AMSec);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // AValue is changed only when the dialog is accepted.
    AValue = dialog.Value();
    return true;
}

void TZemlarFormMSecEdit::SetValue(qint64 AValue, bool AMSec)
{
    // FMSec is set before the fields, since each setValue calls UpdateControls, which computes
    // Value with this unit.
    FMSec = AMSec;
    setWindowTitle(AMSec ? texts::MSecEditCaptionMSec : texts::MSecEditCaptionSec);
    // In seconds mode the millisecond label and field are hidden.
    FLabels[mepMSec]->setVisible(AMSec);
    Fields[mepMSec]->setVisible(AMSec);
    const TMSecEditParts parts = SplitDuration(AValue, AMSec);
    for (int i = 0; i < MSecEditPartCount; ++i)
        Fields[i]->setValue(int(std::min<qint64>(parts[i], Fields[i]->maximum())));
    UpdateControls();
    // Focus goes to the smallest visible unit: milliseconds, or seconds when they are hidden.
    Fields[AMSec ? mepMSec : mepSeconds]->setFocus();
}

TMSecEditParts TZemlarFormMSecEdit::Parts() const
{
    TMSecEditParts parts{};
    for (int i = 0; i < MSecEditPartCount; ++i)
        parts[i] = Fields[i]->value();
    return parts;
}

qint64 TZemlarFormMSecEdit::Value() const
{
    return JoinDuration(Parts(), FMSec);
}

void TZemlarFormMSecEdit::UpdateControls()
{
    for (QSpinBox *field : Fields) {
        QPalette palette = field->palette();
        // A non-zero field gets the green base, a zero one white, so the parts in use stand out.
        palette.setColor(QPalette::Base, field->value() != 0 ? FieldSetColor : QColor(Qt::white));
        field->setPalette(palette);
    }
    LResult->setText(DurationResultText(Value(), FMSec));
}

} // namespace zemlar
