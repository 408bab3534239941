#include "shell/SplashForm.h"

#include "shell/Errors.h"
#include "shell/ShellTexts.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zemlar {

// --- TFormZemlarExpertSplash ------------------------------------------------

TFormZemlarExpertSplash::TFormZemlarExpertSplash(QWidget *owner) : TFormZemlarExpert(owner)
{
    // Dialog border without a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(texts::SplashCaption);
    setFixedSize(344, 100);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    PanelMain = new QFrame(this);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    root->addWidget(PanelMain);

    auto *panel = new QVBoxLayout(PanelMain);
    panel->setContentsMargins(8, 8, 8, 8);
    panel->setSpacing(6);
    LComment = new QLabel(PanelMain);
    LComment->setObjectName(QStringLiteral("LComment"));
    LComment->setWordWrap(true);
    panel->addWidget(LComment, 1);
    PBar = new QProgressBar(PanelMain);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->setTextVisible(false);
    panel->addWidget(PBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnCancel = new QPushButton(texts::CancelButton, PanelMain);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setFixedSize(80, 25);
    BtnCancel->setCursor(Qt::ArrowCursor);
    buttons->addWidget(BtnCancel);
    buttons->addStretch(1);
    panel->addLayout(buttons);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormZemlarExpertSplash::BtnCancelClick);

    SetComment(QString());
    SetProgress(0, 0, 0);
    setCursor(Qt::WaitCursor);
}

void TFormZemlarExpertSplash::SetComment(const QString &comment)
{
    LComment->setText(comment);
    LComment->repaint();
}

void TFormZemlarExpertSplash::SetProgress(double min, double max, double position)
{
    // The bar's own range is integral: the position is shown as a share of
    // the range, and "0 of 0" as an empty bar.
    PBar->setRange(0, ProgressSteps);
    int value = 0;
    if (max > min && std::isfinite(position))
        value = int(std::lround(std::clamp((position - min) / (max - min), 0.0, 1.0) * ProgressSteps));
    PBar->setValue(value);
    PBar->repaint();
}

void TFormZemlarExpertSplash::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TFormZemlarExpertSplash::BtnCancelClick()
{
    FCancel = true;
    BtnCancel->setEnabled(false);
}

bool TFormZemlarExpertSplash::FormCloseQuery()
{
    return TFormZemlarExpert::FormCloseQuery() && (!FCloseQuery || FCloseQuery());
}

void TFormZemlarExpertSplash::showEvent(QShowEvent *event)
{
    TFormZemlarExpert::showEvent(event);
    if (!event->spontaneous())
        emit Shown();
}

// --- TSplasher --------------------------------------------------------------

TSplasher::TSplasher(const TSplashFormClass &formClass, QWidget *owner, TSplashOperation operation)
    : FForm(formClass(owner)), FOnProcess(std::move(operation)), FJob([this] { FOnProcess(*FForm); })
{
    if (!FForm)
        throw ESplashBoxError(texts::SplashNoFormClass);
    FForm->SetCloseQuery([this] { return FJob.CanClose(); });
    // Started from inside the modal loop, once the splash is on the screen.
    QObject::connect(FForm.get(), &TFormZemlarExpertSplash::Shown, FForm.get(), [this] { Start(); },
                     Qt::QueuedConnection);
}

TSplasher::~TSplasher() = default;

QString TSplasher::Execute()
{
    FForm->exec();
    return FJob.ErrorStr();
}

void TSplasher::Start()
{
    // Shown again by a later show event: the operation runs once only.
    if (!FJob.Start())
        return;
    FForm->SetCanClose(true);
    FForm->close();
}

bool RunWithSplash(const TSplashFormClass &formClass, QWidget *owner, QString &errorStr,
                   const TSplashOperation &operation)
{
    errorStr.clear();
    try {
        if (!formClass)
            throw ESplashBoxError(texts::SplashNoFormClass);
        if (!operation)
            throw ESplashBoxError(texts::SplashNoOperation);
        TSplasher splasher(formClass, owner, operation);
        errorStr = splasher.Execute();
    } catch (const std::exception &e) {
        errorStr = DescribeException(e);
    }
    return errorStr.isEmpty();
}

} // namespace zemlar
