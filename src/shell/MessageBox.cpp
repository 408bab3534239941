/*
 * Builds the message dialog from a request: a kind icon, read-only text with a copy menu, four
 * buttons whose captions, visibility, results and cancel role come from MessageBoxButtonRow, and
 * an optional auto-close countdown. One timer updates the title every 300 ms, fades the window
 * near the end and clicks the default button at zero; the other blinks the clock picture every 500
 * ms. Time is read from a clock source that can be replaced. ShowMessageBox hands each request
 * either to an installed hook or to a modal form over the active window.
 */
#include "shell/MessageBox.h"

#include "shell/ShellTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zemlar {

namespace {

TMessageBoxHook &Hook()
{
    // A function-local static is created on first use, so the hook is available before any other
    // static setup.
    static TMessageBoxHook hook;
    return hook;
}

QIcon KindIcon(int kind)
{
    QStyle *style = QApplication::style();
    switch (kind) {
    case qmbkQuestion:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case qmbkWarning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case qmbkError:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
        // Any unknown kind shows the information icon.
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

QPixmap ClockPixmap()
{
    // The clock face is drawn here, so no image resource is needed.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(250, 250, 235));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.drawLine(QPointF(16, 16), QPointF(16, 8));
    p.drawLine(QPointF(16, 16), QPointF(22, 16));
    return pm;
}

qint64 MonotonicMs()
{
    // The timer starts on the first call; only differences between readings are used.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

TqenUtilsMessageBoxForm::TqenUtilsMessageBoxForm(const TMessageBoxRequest &request, QWidget *parent)
    : QDialog(parent), FRequest(request), FClockSource(MonotonicMs)
{
    setObjectName(QStringLiteral("TqenUtilsMessageBoxForm"));
    FCaption = request.caption.isEmpty() ? MessageBoxDefaultCaption(request.kind) : request.caption;
    setWindowTitle(FCaption);

    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    auto *icons = new QVBoxLayout;
    FIcon = new QLabel(this);
    FIcon->setPixmap(KindIcon(request.kind).pixmap(48, 48));
    FClock = new QLabel(this);
    FClock->setPixmap(ClockPixmap());
    FClock->setVisible(false);
    icons->addWidget(FIcon);
    icons->addWidget(FClock);
    icons->addStretch();
    body->addLayout(icons);

    FText = new QTextEdit(this);
    FText->setReadOnly(true);
    FText->setFrameShape(QFrame::NoFrame);
    FText->setPlainText(request.text);
    QPalette pal = FText->palette();
    // Painting the text's background in the window colour makes the text box look like a label.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    FText->setPalette(pal);
    FText->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *copy = new QAction(QStringLiteral("Копировать в буфер"), this);
    connect(copy, &QAction::triggered, this, &TqenUtilsMessageBoxForm::CopyToClipboard);
    connect(FText, &QWidget::customContextMenuRequested, this, [this, copy](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(copy);
        menu.exec(FText->mapToGlobal(pos));
    });
    body->addWidget(FText, 1);
    root->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const TMessageBoxButtonRow row = MessageBoxButtonRow(request.buttons);
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(row[i].caption, this);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        button->setVisible(row[i].visible);
        // With auto-default off, moving focus between buttons does not change which one answers
        // Enter.
        button->setAutoDefault(false);
        const int result = row[i].modalResult;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        // A later visible cancel button replaces an earlier one as the target of reject.
        if (row[i].visible && row[i].cancel)
            FCancelIndex = i;
        buttons->addWidget(button);
        FButtons[i] = button;
    }
    root->addLayout(buttons);

    FDefaultIndex = MessageBoxDefaultIndex(request.buttons, request.defButton);
    if (FDefaultIndex >= 0) {
        FButtons[FDefaultIndex]->setDefault(true);
        FButtons[FDefaultIndex]->setFocus();
    }

    const QSize size = MessageBoxSize(request.buttons, request.smallForm);
    resize(size);
    setMinimumSize(size);

    FCloseTimer = new QTimer(this);
    // Both timers are created even without a timeout, because done stops them unconditionally.
    FCloseTimer->setInterval(300);
    connect(FCloseTimer, &QTimer::timeout, this, &TqenUtilsMessageBoxForm::Tick);
    FBlinkTimer = new QTimer(this);
    FBlinkTimer->setInterval(500);
    connect(FBlinkTimer, &QTimer::timeout, this, &TqenUtilsMessageBoxForm::BlinkClock);
    FStart = FClockSource();
    if (request.autoCloseTimeout > 0) {
        FClock->setVisible(true);
        FCloseTimer->start();
        FBlinkTimer->start();
    }
}

void TqenUtilsMessageBoxForm::SetClock(Clock clock)
{
    // The start is read again, so the countdown restarts from the new source's present time.
    FClockSource = std::move(clock);
    FStart = FClockSource();
}

void TqenUtilsMessageBoxForm::Tick()
{
    if (FRequest.autoCloseTimeout <= 0)
        return;
    // Example: timeout 5000, fading 1000 and 4300 ms elapsed give 700 remaining, which falls in
    // the fading span, so the opacity comes from MessageBoxOpacity(700, 1000) scaled from 0..255.
    const qint64 remaining = FRequest.autoCloseTimeout - (FClockSource() - FStart);
    if (FRequest.fadingTimeout > 0 && remaining <= FRequest.fadingTimeout) {
        FOpacity = MessageBoxOpacity(remaining, FRequest.fadingTimeout);
        setWindowOpacity(FOpacity / 255.0);
    }
    if (remaining <= 0) {
        // Both timers stop before the click, so a ready tick cannot fire again; the click ends the
        // dialog with the default button's result through done. Without a default button the
        // dialog stays open.
        FCloseTimer->stop();
        FBlinkTimer->stop();
        setWindowTitle(FCaption + QStringLiteral(" [") + FormatCountdown(0) + QStringLiteral("]"));
        if (FDefaultIndex >= 0)
            FButtons[FDefaultIndex]->click();
        return;
    }
    setWindowTitle(FCaption + QStringLiteral(" [") + FormatCountdown(remaining) + QStringLiteral("]"));
}

void TqenUtilsMessageBoxForm::BlinkClock()
{
    FClock->setVisible(!FClock->isVisible());
}

QPushButton *TqenUtilsMessageBoxForm::Button(int index) const
{
    return FButtons.at(index);
}

QString TqenUtilsMessageBoxForm::MessageText() const
{
    return FText->toPlainText();
}

bool TqenUtilsMessageBoxForm::ClockVisible() const
{
    // isHidden reports the blink state even before the dialog itself is shown.
    return !FClock->isHidden();
}

void TqenUtilsMessageBoxForm::CopyToClipboard()
{
    QApplication::clipboard()->setText(FRequest.text);
}

void TqenUtilsMessageBoxForm::reject()
{
    // Escape or closing the window clicks the cancel button, so the result is that button's; with
    // no visible cancel button the dialog stays open.
    if (FCancelIndex >= 0)
        FButtons[FCancelIndex]->click();
}

void TqenUtilsMessageBoxForm::done(int result)
{
    // Stopping the timers keeps a later tick from changing the title or clicking a button after
    // the dialog has ended.
    FCloseTimer->stop();
    FBlinkTimer->stop();
    QDialog::done(result);
}

int ShowMessageBox(const QString &text, const QString &caption, int kind, bool smallForm, int fadingTimeout,
                   int autoCloseTimeout, TqenMessageBoxDefButton defButton, TqenMessageBoxButtons buttons)
{
    TMessageBoxRequest request{text, caption, kind, smallForm, fadingTimeout, autoCloseTimeout, defButton, buttons};
    // The caption is filled in before the hook so the hook sees the caption that would be shown.
    if (request.caption.isEmpty())
        request.caption = MessageBoxDefaultCaption(kind);
    if (Hook())
        return Hook()(request);
    TqenUtilsMessageBoxForm form(request, QApplication::activeWindow());
    // exec returns the result passed to done by the clicked button.
    return form.exec();
}

int ShowMessageBoxRequest(const TMessageBoxRequest &request)
{
    return ShowMessageBox(request.text, request.caption, request.kind, request.smallForm, request.fadingTimeout,
                          request.autoCloseTimeout, request.defButton, request.buttons);
}

int ShowErrorBox(const QString &text, int autoCloseTimeout, int fadingTimeout, bool smallForm)
{
    // The first button is the default, so an auto-close timeout ends the box with it.
    return ShowMessageBox(text, QString(), qmbkError, smallForm, fadingTimeout, autoCloseTimeout, qmbdbButton1,
                          qmbbClose);
}

int ShowInfoBox(const QString &text, int autoCloseTimeout, int fadingTimeout, bool smallForm)
{
    return ShowMessageBox(text, QString(), qmbkInformation, smallForm, fadingTimeout, autoCloseTimeout,
                          qmbdbButton1, qmbbOK);
}

int ShowWarningBox(const QString &text, int autoCloseTimeout, int fadingTimeout, bool smallForm)
{
    return ShowMessageBox(text, QString(), qmbkWarning, smallForm, fadingTimeout, autoCloseTimeout, qmbdbButton1,
                          qmbbOK);
}

void NotImplemented()
{
    ShowWarningBox(texts::NotImplemented, 0, 0, true);
}

void UnderConstruction()
{
    ShowInfoBox(texts::UnderConstruction, 0, 0, true);
}

void SetMessageBoxHook(TMessageBoxHook hook)
{
    // An empty function removes the hook, because Hook() then tests false.
    Hook() = std::move(hook);
}

} // namespace zemlar
