#pragma once
// The track filter window "Настройка фильтра", opened by "Фильтр" of the
// options dialog: shows the filter settings of an options record;
// "Применить" stores them and hands them back, "Закрыть" changes nothing.

#include "history/TrackFilter.h"
#include "monitor/ApplicationOptions.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QSpinBox;

namespace zemlar {

class TOptionsStore;

class TFiltrForm : public QDialog {
    Q_OBJECT
public:
    // Ranges of the fields.
    static constexpr int MaxVelocityValue = 300;     // km/h, both speeds
    static constexpr int MaxDistanceValue = 1000;    // m
    static constexpr double MaxBoardVoltage = 20;    // V
    static constexpr int MinParkingDurationValue = 20; // s
    static constexpr int MaxParkingDurationValue = 6000;

    explicit TFiltrForm(TOptionsStore &store, QWidget *parent = nullptr);

    // Shows the filter of options modally; afterwards options holds the
    // window's settings (changed only by "Применить"). True when applied.
    bool Run(TApplicationOptions &options);
    // The part of Run before the window is shown.
    void Prepare(const TApplicationOptions &options);
    // The settings as last shown or applied.
    const TTrackFilter &Filter() const { return FFilter; }

private:
    void BuildControls();
    void ShowValues();
    void UpdateControlsState();
    void ApplyClick();

    TOptionsStore &FStore;
    TTrackFilter FFilter;

    QCheckBox *FFiltrEnable = nullptr;
    QGroupBox *FParameters = nullptr;
    QSpinBox *FMinVelocity = nullptr;
    QSpinBox *FMaxVelocity = nullptr;
    QSpinBox *FMaxDistance = nullptr;
    QCheckBox *FEngineRuns = nullptr;
    QCheckBox *FBoardVoltage = nullptr;
    QDoubleSpinBox *FMinBoardVoltage = nullptr;
    QSpinBox *FMinParkingDuration = nullptr;
};

} // namespace zemlar
