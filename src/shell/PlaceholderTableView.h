#pragma once
// A table view that shows a text in place of its rows while it has none.

#include <QPainter>
#include <QTableView>

namespace zemlar {

class TPlaceholderTableView : public QTableView {
public:
    explicit TPlaceholderTableView(QString placeholder, QWidget *parent = nullptr)
        : QTableView(parent), FPlaceholder(std::move(placeholder))
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() > 0)
            return;
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, FPlaceholder);
    }

private:
    QString FPlaceholder;
};

} // namespace zemlar
