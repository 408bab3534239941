/*
 * Tests TMemDataModel, the Qt item model over a TdxMemDataEx. It covers how cells turn into
 * display text, check states and edit values, how table appends, edits, deletes, stream reads and
 * clears reach the model as Qt signals, and how the model behaves after its table is destroyed.
 * TModelCheck runs QAbstractItemModelTester for the whole test and fails it on any warning that
 * tester logs.
 */
#include "MemDataFixture.h"
#include "store/MemDataModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace zemlar;
using namespace zemlar::test;

namespace {

// Collects what QAbstractItemModelTester reports while it lives.
class TModelCheck {
public:
    // The handler is a lambda without captures so it converts to QtMessageHandler. That is why the
    // failures live in a static list and not in a member.
    explicit TModelCheck(QAbstractItemModel *model)
    {
        Failures().clear();
        FPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
                Failures() << text;
        });
        // Warning mode sends the tester's findings through the message handler instead of
        // aborting, so they can be gathered and reported together.
        FTester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~TModelCheck()
    {
        // Resetting the tester first lets any reports it makes while being destroyed still reach
        // the handler before the previous handler is restored.
        FTester.reset();
        qInstallMessageHandler(FPrevious);
        EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
    }

private:
    static QStringList &Failures()
    {
        static QStringList list;
        return list;
    }

    QtMessageHandler FPrevious = nullptr;
    std::unique_ptr<QAbstractItemModelTester> FTester;
};

TEST(MemDataModel, ShowsCellsAsTextWithHeaders)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("DATE_TIME"), ftDateTime, 0, QStringLiteral("Дата и время"));
    table.AddField(QStringLiteral("LAT"), ftFloat, 0, QStringLiteral("Широта"));
    table.AddField(QStringLiteral("IS_VALID"), ftBoolean);
    table.AddField(QStringLiteral("DAY"), ftDate);
    table.AddField(QStringLiteral("AT"), ftTime);
    table.AddField(QStringLiteral("DATA"), ftBlob);
    table.AddField(QStringLiteral("FUEL"), ftWord);
    table.Open();
    // 40659.5 plus 5/86400 of a day gives 12:00:05, and 0.75 of a day is 18 hours, which is
    // 18:00:00 below.
    table.AppendRecord({40659.5 + 5.0 / 86400, 51.65754, true, 40659.0, 0.75, QByteArray("x"), 120});
    // An empty value list appends a row that is null in every column.
    table.AppendRecord({});

    TMemDataModel model(&table);
    TModelCheck check(&model);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата и время"));
    // Columns without a display label fall back to the field name.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("IS_VALID"));
    // Vertical headers are 1-based row numbers, so row index 1 shows 2.
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2);

    // The boolean column has no display text; it appears through CheckStateRole instead.
    const QStringList texts = {QStringLiteral("26.04.2011 12:00:05"), QStringLiteral("51.65754"), QString(),
                               QStringLiteral("26.04.2011"), QStringLiteral("18:00:00"), QStringLiteral("(BLOB)"),
                               QStringLiteral("120")};
    for (int column = 0; column < texts.size(); ++column) {
        EXPECT_EQ(model.data(model.index(0, column)).toString(), texts[column]) << column;
        EXPECT_TRUE(model.data(model.index(1, column)).toString().isEmpty()) << "null row, " << column;
    }
    EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::CheckStateRole).isValid());
    // EditRole gives the raw double, not the formatted text.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole), QVariant(51.65754));
}

TEST(MemDataModel, FollowsTheTable)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("N"), ftInteger);
    table.Open();
    TMemDataModel model(&table);
    TModelCheck check(&model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    table.AppendRecord({1});
    table.AppendRecord({2});
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(model.rowCount(), 2);

    table.First();
    table.Edit();
    table.SetValue(0, 10);
    table.Post();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("10"));

    table.Delete();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("2"));

    // A stream read changes everything at once: one reset.
    const QByteArray bytes = StreamOf(table);
    TdxMemDataEx other;
    FillTypesTable(other);
    const int before = reset.size();
    // Reading the two-row types table replaces everything at once and must emit exactly one
    // modelReset.
    ReadInto(table, StreamOf(other), true);
    EXPECT_EQ(reset.size(), before + 1);
    EXPECT_EQ(model.rowCount(), 2);
    ReadInto(table, bytes, false);
    EXPECT_EQ(model.rowCount(), 1);

    // Clear removes the columns too, not just the rows.
    table.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(MemDataModel, OutlivesItsTable)
{
    auto table = std::make_unique<TdxMemDataEx>();
    table->AddField(QStringLiteral("N"), ftInteger);
    table->Open();
    table->AppendRecord({1});
    TMemDataModel model(table.get());
    // With its table destroyed, the model must report no rows and invalid data instead of reading
    // freed memory.
    table.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

} // namespace
