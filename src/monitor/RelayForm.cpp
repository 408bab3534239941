/*
 * Builds a fixed-size, non-modal window with an object selector and a table of RelayCount rows,
 * each with a state picture and set and reset buttons, and hands every choice and press to its
 * TRelayControl. Run asks the control first: on a refusal it shows a notice, otherwise it fills
 * the selector, draws the states and starts a timer that redraws them every RefreshIntervalMs. The
 * timer stops on close, on finish and when a status read throws. FFilling keeps a refill of the
 * selector from counting as a user's choice, and FShown lets a redraw touch only the rows that
 * changed.
 */
#include "monitor/RelayForm.h"

#include "monitor/AccountNotices.h"
#include "monitor/AccountTexts.h"
#include "monitor/CellPictures.h"
#include "shell/Application.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zemlar {

namespace {

// The object table's relay cell pictures: 2 green when set, 0 grey otherwise.
const QPixmap &StateImage(bool on)
{
    return CellPicture(on ? ImageGreen : ImageGrey);
}

void CentreOn(QWidget *window, const QWidget *owner)
{
    // With an owner the window is centred on the owner's frame, otherwise on its screen's free
    // area; e.g. owner frame at 100,100 sized 800x600 has centre 499,399, the 496x263 window's
    // rect centre is 247,131, so it moves to 252,268.
    const QRect area = owner ? owner->frameGeometry() : window->screen()->availableGeometry();
    window->move(area.center() - window->rect().center());
}

} // namespace

TRealayForm::TRealayForm(TMonitorSession *session, QWidget *parent)
    : QDialog(parent), FControl(session), FObjectBox(new QComboBox(this)), FTable(new QTableWidget(RelayCount, 3, this))
{
    setObjectName(QStringLiteral("RealayForm"));
    setWindowTitle(texts::RelayFormCaption);
    setModal(false);
    setFixedSize(496, 263);

    auto *objectRow = new QHBoxLayout;
    objectRow->addWidget(new QLabel(texts::RelayObjectLabel, this));
    objectRow->addWidget(FObjectBox, 1);

    FTable->setHorizontalHeaderLabels({texts::RelayColumnRelay, texts::RelayColumnState, texts::RelayColumnCommand});
    FTable->verticalHeader()->hide();
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionMode(QAbstractItemView::NoSelection);
    FTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    FTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    FTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    for (int row = 0; row < RelayCount; ++row) {
        FTable->setItem(row, 0, new QTableWidgetItem(texts::RelayRowCaptions[row]));
        // Each label starts grey, which matches FShown's initial false entries, so the first
        // refresh repaints only rows whose relay is on.
        FStates[row] = new QLabel(FTable);
        FStates[row]->setAlignment(Qt::AlignCenter);
        FStates[row]->setPixmap(StateImage(false));
        FTable->setCellWidget(row, 1, FStates[row]);

        auto *cell = new QWidget(FTable);
        auto *buttons = new QHBoxLayout(cell);
        buttons->setContentsMargins(2, 0, 2, 0);
        for (TRelayButton button : {rbSet, rbReset}) {
            auto *b = new QPushButton(button == rbSet ? texts::RelaySetButton : texts::RelayResetButton, cell);
            b->setToolTip(button == rbSet ? texts::RelaySetHint : texts::RelayResetHint);
            // Names use the 1-based row, e.g. row 0's set button is "SetButton1".
            b->setObjectName(QStringLiteral("%1Button%2").arg(button == rbSet ? "Set" : "Reset").arg(row + 1));
            // Row and button are captured by value, so each button reports its own cell.
            connect(b, &QPushButton::clicked, this, [this, row, button] { ButtonClick(row, button); });
            buttons->addWidget(b);
            FButtons[row][button] = b;
        }
        FTable->setCellWidget(row, 2, cell);
        FTable->setRowHeight(row, 34);
    }

    auto *group = new QGroupBox(texts::RelayGroup, this);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(FTable);

    auto *close = new QPushButton(texts::CloseButton, this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(objectRow);
    layout->addWidget(group, 1);
    layout->addLayout(bottom);

    // FillObjectBox's clear, addItems and setCurrentIndex all fire this signal; without the
    // FFilling check each step would reach Select with a passing index such as -1 after clear.
    connect(FObjectBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (FFilling)
            return;
        FControl.Select(index);
        RefreshStates();
    });
    FRefreshTimer.setInterval(RefreshIntervalMs);
    connect(&FRefreshTimer, &QTimer::timeout, this, &TRealayForm::RefreshStates);
    connect(this, &QDialog::finished, &FRefreshTimer, &QTimer::stop);
}

void TRealayForm::SetRelayStatusSource(TRelayControl::TStatusSource source)
{
    FControl.SetStatusSource(std::move(source));
}

QPixmap TRealayForm::StatePicture(int row) const
{
    return FStates[row]->pixmap();
}

QPushButton *TRealayForm::Button(int row, TRelayButton button) const
{
    return FButtons[row][button];
}

bool TRealayForm::Run(const TApplicationOptions &ApplicationOptions)
{
    // On a refusal the window stays hidden and the timer is not started.
    if (const auto refusal = FControl.Run(ApplicationOptions)) {
        ShowNotice(*refusal);
        return false;
    }
    // The selector is filled before the first refresh so the status read is for the control's
    // selected object; the timer starts only after that first draw.
    FillObjectBox();
    RefreshStates();
    FRefreshTimer.start();
    CentreOn(this, parentWidget());
    show();
    raise();
    activateWindow();
    return true;
}

void TRealayForm::SetObjectList(const TApplicationOptions &ApplicationOptions)
{
    FControl.SetObjectList(ApplicationOptions);
    FillObjectBox();
    RefreshStates();
}

void TRealayForm::FillObjectBox()
{
    FFilling = true;
    FObjectBox->clear();
    FObjectBox->addItems(FControl.ObjectNumberTexts());
    FObjectBox->setCurrentIndex(FControl.SelectedIndex());
    FFilling = false;
}

void TRealayForm::RefreshStates()
{
    // The status is read once per refresh; a throw stops the timer so the error is not raised
    // again every second, and only a later Run starts it again.
    try {
        const TRelayStatus status = FControl.CurrentStatus();
        for (int row = 0; row < RelayCount; ++row) {
            if (FShown[row] == status[row])
                continue;
            FShown[row] = status[row];
            FStates[row]->setPixmap(StateImage(status[row]));
        }
    } catch (const std::exception &e) {
        FRefreshTimer.stop();
        TZemlarApplication::HandleError(e);
    }
}

void TRealayForm::ButtonClick(int row, TRelayButton button)
{
    try {
        if (const auto notice = FControl.Press(row, button))
            ShowNotice(*notice);
    } catch (const std::exception &e) {
        TZemlarApplication::HandleError(e);
    }
}

void TRealayForm::closeEvent(QCloseEvent *event)
{
    FRefreshTimer.stop();
    QDialog::closeEvent(event);
}

} // namespace zemlar
