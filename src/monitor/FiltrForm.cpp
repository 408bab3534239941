#include "monitor/FiltrForm.h"

#include "monitor/FiltrFormTexts.h"
#include "monitor/OptionsStore.h"
#include "shell/Application.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <stdexcept>

namespace zemlar {

namespace ff = texts::filtr_form;

namespace {

// Slots must not throw: errors go to the application's handler.
template <class F> void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        TZemlarApplication::HandleError(e);
    } catch (...) {
        TZemlarApplication::HandleError(std::runtime_error("Неожиданная ошибка"));
    }
}

QSpinBox *SpinEdit(const char *name, int minimum, int maximum)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    return spin;
}

} // namespace

TFiltrForm::TFiltrForm(TOptionsStore &store, QWidget *parent) : QDialog(parent), FStore(store)
{
    setObjectName(QStringLiteral("FiltrForm"));
    setWindowTitle(ff::Caption);
    BuildControls();
}

void TFiltrForm::BuildControls()
{
    FFiltrEnable = new QCheckBox(ff::FiltrEnable);
    FFiltrEnable->setObjectName(QStringLiteral("FiltrEnableCheckBox"));

    FParameters = new QGroupBox(ff::ParametersGroup);
    FParameters->setObjectName(QStringLiteral("ParametersGroupBox"));
    FMinVelocity = SpinEdit("MinVelocitySpinEdit", 0, MaxVelocityValue);
    FMaxVelocity = SpinEdit("MaxVelocitySpinEdit", 0, MaxVelocityValue);
    FMaxDistance = SpinEdit("MaxDistanceSpinEdit", 0, MaxDistanceValue);
    FEngineRuns = new QCheckBox(ff::EngineRuns);
    FEngineRuns->setObjectName(QStringLiteral("EngineRunsCheckBox"));
    FBoardVoltage = new QCheckBox(ff::BoardVoltage);
    FBoardVoltage->setObjectName(QStringLiteral("BoardVoltageCheckBox"));
    FMinBoardVoltage = new QDoubleSpinBox;
    FMinBoardVoltage->setObjectName(QStringLiteral("MinBoardVoltageSpinEdit"));
    FMinBoardVoltage->setLocale(QLocale::c()); // "." whatever the user's locale
    FMinBoardVoltage->setDecimals(1);
    FMinBoardVoltage->setRange(0, MaxBoardVoltage);
    FMinBoardVoltage->setSingleStep(0.1); // Page Up and Page Down step by 1

    auto *grid = new QGridLayout(FParameters);
    int row = 0;
    for (const auto &[caption, spin] : {std::pair{ff::MinVelocity, FMinVelocity},
                                        std::pair{ff::MaxVelocity, FMaxVelocity},
                                        std::pair{ff::MaxDistance, FMaxDistance}}) {
        auto *label = new QLabel(caption);
        label->setBuddy(spin);
        grid->addWidget(label, row, 0);
        grid->addWidget(spin, row, 1);
        ++row;
    }
    grid->addWidget(FEngineRuns, row++, 0, 1, 3);
    grid->addWidget(FBoardVoltage, row, 0);
    grid->addWidget(FMinBoardVoltage, row, 1);
    grid->addWidget(new QLabel(ff::VoltageUnit), row, 2);

    FMinParkingDuration = SpinEdit("MinParkingDurationSpinEdit", MinParkingDurationValue, MaxParkingDurationValue);
    auto *parking = new QHBoxLayout;
    auto *before = new QLabel(ff::ParkingBefore);
    before->setBuddy(FMinParkingDuration);
    parking->addWidget(before);
    parking->addWidget(FMinParkingDuration);
    parking->addWidget(new QLabel(ff::ParkingAfter));
    parking->addStretch(1);

    auto *apply = new QPushButton(ff::Apply);
    apply->setObjectName(QStringLiteral("ApplyButton"));
    apply->setDefault(true);
    auto *close = new QPushButton(ff::Close);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(close);

    auto *root = new QVBoxLayout(this);
    root->addWidget(FFiltrEnable);
    root->addWidget(FParameters);
    root->addLayout(parking);
    root->addLayout(buttons);

    connect(FFiltrEnable, &QCheckBox::toggled, this, [this] { UpdateControlsState(); });
    connect(apply, &QPushButton::clicked, this, [this] { Guarded([this] { ApplyClick(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFiltrForm::Prepare(const TApplicationOptions &options)
{
    FFilter = TrackFilterOf(options);
    ShowValues();
    FFiltrEnable->setFocus();
}

bool TFiltrForm::Run(TApplicationOptions &options)
{
    Prepare(options);
    const bool applied = exec() == QDialog::Accepted;
    SetTrackFilter(options, FFilter);
    return applied;
}

void TFiltrForm::ShowValues()
{
    FFiltrEnable->setChecked(FFilter.FiltrEnable);
    FMinVelocity->setValue(FFilter.MinVelocityFiltr);
    FMaxVelocity->setValue(FFilter.MaxVelocityFiltr);
    FMaxDistance->setValue(FFilter.MaxDistanceFiltr);
    FEngineRuns->setChecked(FFilter.EngineRunsFiltr);
    FBoardVoltage->setChecked(FFilter.BoardVoltageFiltr);
    FMinBoardVoltage->setValue(FFilter.MinBoardVoltage);
    FMinParkingDuration->setValue(FFilter.MinParkingDuration);
    UpdateControlsState();
}

void TFiltrForm::UpdateControlsState()
{
    // The group takes its fields and labels with it; the parking duration
    // below it stays.
    FParameters->setEnabled(FFiltrEnable->isChecked());
}

void TFiltrForm::ApplyClick()
{
    // A value typed into a field counts even while the field has the focus.
    for (QAbstractSpinBox *spin : findChildren<QAbstractSpinBox *>())
        spin->interpretText();
    TTrackFilter filter;
    filter.FiltrEnable = FFiltrEnable->isChecked();
    filter.MinVelocityFiltr = FMinVelocity->value();
    filter.MaxVelocityFiltr = FMaxVelocity->value();
    filter.MaxDistanceFiltr = FMaxDistance->value();
    filter.EngineRunsFiltr = FEngineRuns->isChecked();
    filter.BoardVoltageFiltr = FBoardVoltage->isChecked();
    filter.MinBoardVoltage = FMinBoardVoltage->value();
    filter.MinParkingDuration = FMinParkingDuration->value();
    FStore.SaveTrackFilter(filter);
    FFilter = filter;
    accept();
}

} // namespace zemlar
