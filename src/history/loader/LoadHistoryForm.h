#pragma once
// The window "Загрузка трека" over a THistoryLoader: the object list, the
// span choices or the two dates, the progress and the buttons. It shows
// what the loader reports and hands "Применить" and "Закрыть" to it; the
// loader's entry points open it.

#include "history/loader/HistoryLoader.h"
#include "shell/ScreenCursor.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace zemlar {

class TLoadHistoryForm : public QDialog {
    Q_OBJECT
public:
    // Window widths of the modes.
    static constexpr int TimeModeWidth = 509;
    static constexpr int NarrowModeWidth = 296;

    // Becomes the loader's view; boxes and errors go to the program's own.
    explicit TLoadHistoryForm(THistoryLoader &loader, QWidget *parent = nullptr);
    ~TLoadHistoryForm() override;

    // What the window holds now, as "Применить" hands it over.
    TLoadHistoryInput Input() const;

    QComboBox *ObjectNumberComboBox() const { return FObjectNumberComboBox; }
    QRadioButton *SpanRadioButton(int index) const { return FSpanButtons[size_t(index)]; }
    QCheckBox *AutoLoadTrackCheckBox() const { return FAutoLoadTrackCheckBox; }
    QDateTimeEdit *StartDateEdit() const { return FStartDateEdit; }
    QDateTimeEdit *FinishDateEdit() const { return FFinishDateEdit; }
    QLabel *InfoStaticText() const { return FInfoStaticText; }
    QProgressBar *ProgressBar() const { return FProgressBar; }
    QGroupBox *ProgressGroup() const { return FProgressGroup; }
    QPushButton *AbplayButton() const { return FAbplayButton; }
    QPushButton *ExitButton() const { return FExitButton; }

public slots:
    // Esc and the title bar's close: as "Закрыть".
    void reject() override;

private:
    void Prepare();
    void SetBusyCursor(bool busy);
    void LoaderClosed();

    THistoryLoader &FLoader;
    QGroupBox *FObjectGroup;
    QGroupBox *FSpanGroup;
    QGroupBox *FDateGroup;
    QGroupBox *FProgressGroup;
    QComboBox *FObjectNumberComboBox;
    std::array<QRadioButton *, LoadHistorySpanCount> FSpanButtons{};
    QCheckBox *FAutoLoadTrackCheckBox;
    QDateTimeEdit *FStartDateEdit;
    QDateTimeEdit *FFinishDateEdit;
    QLabel *FInfoStaticText;
    QProgressBar *FProgressBar;
    QPushButton *FAbplayButton;
    QPushButton *FExitButton;
    TBusyCursorSwitch FBusyCursor;
};

} // namespace zemlar
