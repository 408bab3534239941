/*
 * Builds the statistics window in code and wires it to its controller. Run asks the controller
 * whether the window may open, then fills the combo box and the time edits. The load button
 * forwards the current choice, and each time-edit change stores the working hours at once. The
 * period table gets a header that switches to short captions when a caption does not fit, and a
 * footer that paints the model's sums aligned with the table's columns. Button and time-edit
 * handlers run inside Guarded, so a std::exception reaches the application's error handler instead
 * of the Qt event loop.
 */
#include "history/statistics/StatisticsForm.h"

#include "history/statistics/StatisticsTexts.h"
#include "shell/Application.h"
#include "shell/Errors.h"
#include "shell/MessageBox.h"
#include "shell/PlaceholderTableView.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace zemlar {

namespace {

// Captions that do not fit their column give way to the short ones.
class TShortCaptionHeader : public QHeaderView {
public:
    explicit TShortCaptionHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // The copy gets a rect the size of this section, so the style measures the label area of this
    // column alone. If the full caption is wider than that area, the model's ShortCaptionRole text
    // replaces it.
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        QStyleOptionHeader section = *option;
        section.rect = QRect(0, 0, sectionSize(logicalIndex), height());
        const int width = style()->subElementRect(QStyle::SE_HeaderLabel, &section, this).width();
        if (option->fontMetrics.horizontalAdvance(option->text) > width)
            option->text = model()->headerData(logicalIndex, Qt::Horizontal, TStatisticsTableModel::ShortCaptionRole)
                               .toString();
    }
};


QTimeEdit *NewTimeEdit(const char *name)
{
    auto *edit = new QTimeEdit;
    edit->setObjectName(QLatin1String(name));
    // Hours without a leading zero and no seconds, like the stored hour and minute.
    edit->setDisplayFormat(QStringLiteral("H:mm"));
    return edit;
}

// Only std::exception is caught; any other exception still propagates.
template <typename F> void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &error) {
        TZemlarApplication::HandleError(error);
    }
}

} // namespace

// The footer of the period table: the model's sums, each under its column.
class TStatisticsFooter : public QWidget {
public:
    TStatisticsFooter(QTableView *grid, TStatisticsTableModel &model, QWidget *parent)
        : QWidget(parent), FGrid(grid), FModel(model)
    {
        setObjectName(QStringLiteral("StatisticsFooter"));
        // One text line plus 8 pixels of padding.
        setFixedHeight(fontMetrics().height() + 8);
        // The footer repaints whenever column widths, header geometry, horizontal scrolling or the
        // model's contents change, so each sum stays under its column.
        const auto update = [this] { this->update(); };
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, update);
        connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, update);
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, update);
        connect(&model, &QAbstractItemModel::modelReset, this, update);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::ButtonText));
        const QHeaderView *header = FGrid->horizontalHeader();
        // The viewport is no child of the footer: both measured from their window.
        const int left = FGrid->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
        for (int column = 0; column < FModel.columnCount(); ++column) {
            const QString text = FModel.FooterText(column);
            // Columns with no sum and hidden sections are skipped.
            if (text.isEmpty() || header->isSectionHidden(column))
                continue;
            // sectionViewportPosition already accounts for horizontal scrolling.
            const QRect cell(left + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
            // Right-aligned inside the cell, with 2 pixels of inset on the left and 4 on the
            // right.
            painter.drawText(cell.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    QTableView *FGrid;
    TStatisticsTableModel &FModel;
};

TStatisticsForm::TStatisticsForm(TOptionsStore &store, THistoryLoader &loader, QWidget *parent)
    : QWidget(parent, Qt::Window), FController(store, loader)
{
    setObjectName(QStringLiteral("StatisticsForm"));
    setWindowTitle(texts::StatisticsFormCaption);
    resize(860, 520);

    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("TopPanel"));
    FObjectNumberComboBox = new QComboBox;
    FObjectNumberComboBox->setObjectName(QStringLiteral("ObjectNumberComboBox"));
    FObjectNumberComboBox->setMinimumWidth(110);
    FStartTimeEdit = NewTimeEdit("StartTimeEdit");
    FFinishTimeEdit = NewTimeEdit("FinishTimeEdit");
    FAbplayButton = new QPushButton(texts::StatisticsLoad);
    FAbplayButton->setObjectName(QStringLiteral("AbplayButton"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(new QLabel(texts::StatisticsObjectLabel));
    topLayout->addWidget(FObjectNumberComboBox);
    topLayout->addWidget(new QLabel(texts::StatisticsStartLabel));
    topLayout->addWidget(FStartTimeEdit);
    topLayout->addWidget(new QLabel(texts::StatisticsFinishLabel));
    topLayout->addWidget(FFinishTimeEdit);
    topLayout->addWidget(FAbplayButton);
    topLayout->addStretch(1);

    auto *group = new QGroupBox(texts::StatisticsMileageGroup);
    group->setObjectName(QStringLiteral("MileageGroupBox"));
    FStatisticsGrid = new TPlaceholderTableView(texts::StatisticsEmptyTable);
    FStatisticsGrid->setObjectName(QStringLiteral("StatisticsGrid"));
    // The custom header is installed before the model, so it serves the model's captions from the
    // start.
    FStatisticsGrid->setHorizontalHeader(new TShortCaptionHeader(FStatisticsGrid));
    FStatisticsGrid->setModel(&FController.Table());
    FStatisticsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FStatisticsGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FStatisticsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FStatisticsGrid->verticalHeader()->hide();
    FStatisticsGrid->verticalHeader()->setDefaultSectionSize(FStatisticsGrid->fontMetrics().height() + 6);
    FStatisticsGrid->horizontalHeader()->setStretchLastSection(true);
    // The array holds ten widths; the loop reads StatisticsColumnCount of them.
    const int widths[StatisticsColumnCount] = {40, 80, 80, 70, 70, 70, 80, 80, 80, 90};
    for (int column = 0; column < StatisticsColumnCount; ++column)
        FStatisticsGrid->setColumnWidth(column, widths[column]);
    // Parented to the group, and placed in the group's layout right under the grid.
    FFooter = new TStatisticsFooter(FStatisticsGrid, FController.Table(), group);

    FSummaryGrid = new QTableView;
    FSummaryGrid->setObjectName(QStringLiteral("SummaryGrid"));
    FSummaryGrid->setModel(&FController.Summary());
    FSummaryGrid->horizontalHeader()->hide();
    FSummaryGrid->verticalHeader()->hide();
    FSummaryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FSummaryGrid->horizontalHeader()->setStretchLastSection(true);
    FSummaryGrid->setColumnWidth(TStatisticsSummaryModel::ParameterNameColumn, 220);
    const int rowHeight = FSummaryGrid->fontMetrics().height() + 6;
    FSummaryGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Sized for exactly two rows plus the frame; the vertical scroll bar is off, so further rows
    // would be cut off.
    FSummaryGrid->setFixedHeight(2 * rowHeight + 2 * FSummaryGrid->frameWidth() + 2);
    FSummaryGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(0);
    groupLayout->addWidget(FStatisticsGrid, 1);
    groupLayout->addWidget(FFooter);
    groupLayout->addSpacing(6);
    groupLayout->addWidget(FSummaryGrid);

    FExitButton = new QPushButton(texts::StatisticsClose);
    FExitButton->setObjectName(QStringLiteral("ExitButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FExitButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);

    // Boxes raised by the controller go through the shell's ShowMessageBox.
    FController.SetMessageBox(&ShowMessageBox);
    connect(FAbplayButton, &QPushButton::clicked, this, [this] { Guarded([this] { AbplayButtonClick(); }); });
    connect(FExitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(FStartTimeEdit, &QTimeEdit::timeChanged, this, [this] { Guarded([this] { TimeEditChanged(); }); });
    connect(FFinishTimeEdit, &QTimeEdit::timeChanged, this, [this] { Guarded([this] { TimeEditChanged(); }); });
    connect(&FController, &TStatisticsController::busyChanged, this, &TStatisticsForm::SetBusyCursor);
    // The combo box follows the object the loader's window actually loaded.
    connect(&FController, &TStatisticsController::currentObjectShown, FObjectNumberComboBox,
            &QComboBox::setCurrentIndex);
}

TStatisticsForm::~TStatisticsForm()
{
    // The destructor switches the busy cursor off, so the cursor is not left on if the window is
    // destroyed while it is busy.
    SetBusyCursor(false);
}

QWidget *TStatisticsForm::StatisticsFooter() const
{
    return FFooter;
}

void TStatisticsForm::Run()
{
    if (!FController.Run())
        return;
    FObjectNumberComboBox->clear();
    for (int number : FController.ObjectNumbers())
        FObjectNumberComboBox->addItem(QString::number(number));
    // Run has already clamped this index into the list just added.
    FObjectNumberComboBox->setCurrentIndex(FController.CurrentObjectIndex());
    {
        // Shown as stored, not stored again.
        const QSignalBlocker blockStart(FStartTimeEdit);
        const QSignalBlocker blockFinish(FFinishTimeEdit);
        FStartTimeEdit->setTime(FController.StartWorkHour());
        FFinishTimeEdit->setTime(FController.FinishWorkHour());
    }
    // Also brings an already open window to the front, since the window is not modal.
    show();
    raise();
    activateWindow();
}

void TStatisticsForm::AbplayButtonClick()
{
    // currentIndex is -1 when the combo box is empty, and it is passed on as is.
    FController.Load(FObjectNumberComboBox->currentIndex(), FStartTimeEdit->time(), FFinishTimeEdit->time());
}

void TStatisticsForm::TimeEditChanged()
{
    FController.SaveWorkHours(FStartTimeEdit->time(), FFinishTimeEdit->time());
}

void TStatisticsForm::SetBusyCursor(bool busy)
{
    FBusyCursor.Set(busy);
}

} // namespace zemlar
