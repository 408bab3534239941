/*
 * Builds the dialog's groups and buttons, then makes itself the loader's view, message box and
 * error handler. The loader drives it: ShowModal and Show run Prepare to fit the widgets to the
 * start mode and to the options the loader just read. The form forwards Apply and Close presses
 * and mirrors the loader's text, progress and busy signals. The window closes only when the loader
 * emits closeRequested; Esc and the title bar's close also go to the loader, through reject.
 */
#include "history/loader/LoadHistoryForm.h"

#include "history/loader/LoadHistoryTexts.h"
#include "shell/Application.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zemlar {

namespace {

// The object names of the span radio buttons, in the order of the span indexes.
const char *const SpanButtonNames[LoadHistorySpanCount] = {
    "LastHourRadioButton", "Last4HourRadioButton", "Last12HourRadioButton",
    "LastDayRadioButton",  "Last3DayRadioButton",  "LastWeekRadioButton",
};

// The date edits read 0 (empty) at their lowest value, TDateTime's day 0.
const QDateTime EmptyDate(QDate(1899, 12, 30), QTime(0, 0));

QDateTimeEdit *NewDateEdit(const char *name)
{
    auto *edit = new QDateTimeEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    // With spin buttons a click into the text of a calendar edit steps the
    // date down (the press is taken for the down button).
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The lowest allowed value shows as a blank through the special value text; this is how an
    // edit reads as empty.
    edit->setMinimumDateTime(EmptyDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return edit;
}

TDateTime DateOf(const QDateTimeEdit *edit)
{
    // An edit left at the empty date hands 0 to Apply, which in a period run refuses with a box;
    // any other value is converted as it stands.
    return edit->dateTime() == EmptyDate ? 0 : QDateTimeToDateTime(edit->dateTime());
}

} // namespace

TLoadHistoryForm::TLoadHistoryForm(THistoryLoader &loader, QWidget *parent) : QDialog(parent), FLoader(loader)
{
    setObjectName(QStringLiteral("LoadHistoryForm"));
    setWindowTitle(texts::LoadHistoryCaption);

    FObjectGroup = new QGroupBox(texts::LoadHistoryObjectGroup);
    FObjectGroup->setObjectName(QStringLiteral("ObjectGroupBox"));
    FObjectNumberComboBox = new QComboBox;
    FObjectNumberComboBox->setObjectName(QStringLiteral("ObjectNumberComboBox"));
    auto *objectLayout = new QVBoxLayout(FObjectGroup);
    objectLayout->addWidget(new QLabel(texts::LoadHistoryObjectLabel));
    objectLayout->addWidget(FObjectNumberComboBox);
    objectLayout->addStretch();

    FSpanGroup = new QGroupBox(texts::LoadHistorySpanGroup);
    FSpanGroup->setObjectName(QStringLiteral("SpanGroupBox"));
    auto *spanLayout = new QGridLayout(FSpanGroup);
    for (int i = 0; i < LoadHistorySpanCount; ++i) {
        auto *button = new QRadioButton(texts::LoadHistorySpanCaptions[size_t(i)]);
        button->setObjectName(QLatin1String(SpanButtonNames[i]));
        FSpanButtons[size_t(i)] = button;
        // Buttons fill three rows per column: indexes 0 to 2 go to column 0 and 3 to 5 to column
        // 1, so index 4 lands at row 1, column 1.
        spanLayout->addWidget(button, i % 3, i / 3);
    }
    FAutoLoadTrackCheckBox = new QCheckBox(texts::LoadHistoryAutoLoad);
    FAutoLoadTrackCheckBox->setObjectName(QStringLiteral("AutoLoadTrackCheckBox"));
    // The check box and its note take rows 3 and 4 below the buttons and span both columns.
    spanLayout->addWidget(FAutoLoadTrackCheckBox, 3, 0, 1, 2);
    auto *onConnect = new QLabel(texts::LoadHistoryAutoLoadOnConnect);
    onConnect->setIndent(22);
    spanLayout->addWidget(onConnect, 4, 0, 1, 2);

    FDateGroup = new QGroupBox(texts::LoadHistoryDateGroup);
    FDateGroup->setObjectName(QStringLiteral("DateGroupBox"));
    FStartDateEdit = NewDateEdit("StartDateEdit");
    FFinishDateEdit = NewDateEdit("FinishDateEdit");
    auto *dateLayout = new QGridLayout(FDateGroup);
    dateLayout->addWidget(new QLabel(texts::LoadHistoryStartLabel), 0, 0);
    dateLayout->addWidget(FStartDateEdit, 0, 1);
    dateLayout->addWidget(new QLabel(texts::LoadHistoryFinishLabel), 1, 0);
    dateLayout->addWidget(FFinishDateEdit, 1, 1);
    dateLayout->setColumnStretch(1, 1);

    FProgressGroup = new QGroupBox(texts::LoadHistoryProgressGroup);
    FProgressGroup->setObjectName(QStringLiteral("ProgressGroupBox"));
    FInfoStaticText = new QLabel;
    FInfoStaticText->setObjectName(QStringLiteral("InfoStaticText"));
    FProgressBar = new QProgressBar;
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    FProgressBar->setRange(0, 100);
    auto *progressLayout = new QVBoxLayout(FProgressGroup);
    progressLayout->addWidget(FInfoStaticText);
    progressLayout->addWidget(FProgressBar);

    FAbplayButton = new QPushButton(texts::LoadHistoryApply);
    FAbplayButton->setObjectName(QStringLiteral("AbplayButton"));
    FAbplayButton->setDefault(true);
    FExitButton = new QPushButton(texts::LoadHistoryClose);
    FExitButton->setObjectName(QStringLiteral("ExitButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FAbplayButton);
    buttons->addWidget(FExitButton);

    auto *layout = new QGridLayout(this);
    layout->addWidget(FObjectGroup, 0, 0);
    layout->addWidget(FSpanGroup, 0, 1, 2, 1);
    layout->addWidget(FDateGroup, 1, 0);
    layout->addWidget(FProgressGroup, 2, 0, 1, 2);
    layout->addLayout(buttons, 3, 0, 1, 2);

    // The form only collects the input; Apply decides whether it is valid and whether a load
    // starts.
    connect(FAbplayButton, &QPushButton::clicked, this, [this] { FLoader.Apply(Input()); });
    connect(FExitButton, &QPushButton::clicked, this, [this] { FLoader.Close(); });
    connect(&FLoader, &THistoryLoader::infoTextChanged, FInfoStaticText, &QLabel::setText);
    connect(&FLoader, &THistoryLoader::progressChanged, FProgressBar, &QProgressBar::setValue);
    connect(&FLoader, &THistoryLoader::progressShown, this, [this] {
        FProgressGroup->show();
        adjustSize();
    });
    // Apply stays disabled for the whole load and is enabled again when the loader clears the busy
    // state.
    connect(&FLoader, &THistoryLoader::busyChanged, this, [this](bool busy) {
        SetBusyCursor(busy);
        FAbplayButton->setEnabled(!busy);
    });
    // The dialog closes only through this signal, whichever button or key asked for it.
    connect(&FLoader, &THistoryLoader::closeRequested, this, &TLoadHistoryForm::LoaderClosed);

    // ShowModal runs exec, so it returns when the dialog is done; Show returns at once for the
    // automatic run, and Hide hides the dialog afterwards. Both first call Prepare, which reads
    // the fields Open has just filled.
    FLoader.SetView({
        [this] {
            Prepare();
            exec();
        },
        [this] {
            Prepare();
            show();
        },
        [this] { hide(); },
    });
    FLoader.SetMessageBox(&ShowMessageBox);
    FLoader.SetErrorHandler([](const std::exception &error) { TZemlarApplication::HandleError(error); });
}

TLoadHistoryForm::~TLoadHistoryForm()
{
    SetBusyCursor(false);
    // With the view cleared, the loader's entry points can no longer call into the destroyed form.
    FLoader.SetView({});
}

void TLoadHistoryForm::Prepare()
{
    const TLoadHistoryStartMode mode = FLoader.StartMode();
    // Timed runs show the object and span groups, period runs the object and date groups, and
    // automatic runs only the progress group, without buttons; the other modes show progress on
    // progressShown.
    FObjectGroup->setVisible(mode != TLoadHistoryStartMode::RunAutomatic);
    FSpanGroup->setVisible(mode == TLoadHistoryStartMode::RunForTime);
    FDateGroup->setVisible(mode == TLoadHistoryStartMode::RunForPeriod);
    FProgressGroup->setVisible(mode == TLoadHistoryStartMode::RunAutomatic);
    FAbplayButton->setVisible(mode != TLoadHistoryStartMode::RunAutomatic);
    FExitButton->setVisible(mode != TLoadHistoryStartMode::RunAutomatic);
    FAbplayButton->setEnabled(true);

    FObjectNumberComboBox->clear();
    for (int number : FLoader.ObjectNumbers())
        FObjectNumberComboBox->addItem(QString::number(number));
    // An ObjectIndex of -1 leaves the combo box with no selection, and Apply then refuses it.
    FObjectNumberComboBox->setCurrentIndex(FLoader.ObjectIndex());
    // The index is always in range, because Open replaces an out-of-range stored AutoLoadIndex
    // with the default.
    FSpanButtons[size_t(FLoader.AutoLoadIndex())]->setChecked(true);
    FAutoLoadTrackCheckBox->setChecked(FLoader.AutoLoadTrack());

    const QDateTime now = DateTimeToQDateTime(FLoader.Now());
    // Both dates start at now, so a period run applied unchanged asks for now to now.
    FStartDateEdit->setDateTime(now);
    FFinishDateEdit->setDateTime(now);
    FInfoStaticText->clear();
    FProgressBar->setValue(0);

    // Only the timed mode shows the span group in the second column, so it gets the wider width.
    setFixedWidth(mode == TLoadHistoryStartMode::RunForTime ? TimeModeWidth : NarrowModeWidth);
    adjustSize();
}

TLoadHistoryInput TLoadHistoryForm::Input() const
{
    TLoadHistoryInput input;
    input.ObjectIndex = FObjectNumberComboBox->currentIndex();
    // When no button is checked the default span is sent. The buttons share one group box, so at
    // most one is checked.
    input.SpanIndex = DefaultLoadHistorySpan;
    for (int i = 0; i < LoadHistorySpanCount; ++i)
        if (FSpanButtons[size_t(i)]->isChecked())
            input.SpanIndex = i;
    input.AutoLoadTrack = FAutoLoadTrackCheckBox->isChecked();
    input.StartDate = DateOf(FStartDateEdit);
    input.FinishDate = DateOf(FFinishDateEdit);
    return input;
}

void TLoadHistoryForm::reject()
{
    // Nothing closes here: the loader ends any load and emits closeRequested, which closes the
    // dialog through LoaderClosed.
    FLoader.Close();
}

void TLoadHistoryForm::LoaderClosed()
{
    SetBusyCursor(false);
    // done also hides the dialog when the automatic run showed it without exec.
    QDialog::done(QDialog::Rejected); // ends exec() too
}

void TLoadHistoryForm::SetBusyCursor(bool busy)
{
    FBusyCursor.Set(busy);
}

} // namespace zemlar
