/*
 * Shared helpers for the store tests. These include reading golden files from the test data
 * directory, writing a TdxMemDataEx to bytes and reading bytes back with a chosen buffer size, and
 * turning a thrown EException into its described text. AddTypesFields, TypesFirstRow and
 * FillTypesTable build the table whose stream must equal memdata_types.stream. TNamedTable changes
 * only the class name, for tests that need a name mismatch.
 */
#pragma once
// Tables and helpers shared by the memory table tests.

#include "store/MemData.h"
#include "store/ValueStream.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <functional>
#include <memory>

namespace zemlar::test {

inline QByteArray StoreGolden(const char *name)
{
    QFile file(QStringLiteral(ZEMLAR_TESTDATA_DIR "/store/") + QLatin1String(name));
    // A failed open is recorded as a test failure but still returns empty bytes, so the caller's
    // comparison fails instead of crashing.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Tests vary bufSize down to 1 to prove the written bytes do not depend on buffering.
inline QByteArray StreamOf(TdxMemDataEx &table, int bufSize = 64 * 1024)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    table.WriteToStream(&buffer, bufSize);
    return buffer.data();
}

// lenient is passed straight to ReadFromStream: false demands an exact class and column match,
// while true maps shared columns by name.
inline void ReadInto(TdxMemDataEx &table, const QByteArray &bytes, bool lenient, int bufSize = 64 * 1024)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    table.ReadFromStream(&buffer, lenient, bufSize);
}

// "ClassName: message" of what the call raises; empty when nothing.
inline QString Raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EException &e) {
        // Only EException is caught; any other exception escapes and fails the test itself.
        return e.Describe();
    }
    return QString();
}

// One column of every encodable type and a RECID column; the same table as
// tests/data/store/make_fixtures.py writes into memdata_types.stream.
inline void AddTypesFields(TdxMemDataEx &table)
{
    table.AddField(QStringLiteral("RECID"), ftInteger);
    table.AddField(QStringLiteral("NAME"), ftString, 50);
    table.AddField(QStringLiteral("SMALL"), ftSmallint);
    table.AddField(QStringLiteral("NUMBER"), ftInteger);
    table.AddField(QStringLiteral("FUEL"), ftWord);
    table.AddField(QStringLiteral("IS_VALID"), ftBoolean);
    table.AddField(QStringLiteral("LAT"), ftFloat);
    table.AddField(QStringLiteral("PRICE"), ftCurrency);
    table.AddField(QStringLiteral("DAY"), ftDate);
    table.AddField(QStringLiteral("AT"), ftTime);
    table.AddField(QStringLiteral("DATE_TIME"), ftDateTime);
    table.AddField(QStringLiteral("RAW"), ftBytes, 4);
    table.AddField(QStringLiteral("Row"), ftAutoInc);
    table.AddField(QStringLiteral("DATA"), ftBlob);
    table.AddField(QStringLiteral("Comment"), ftMemo);
    table.AddField(QStringLiteral("PICTURE"), ftGraphic);
    table.AddField(QStringLiteral("RICH"), ftFmtMemo);
    table.AddField(QStringLiteral("RELAY1"), ftByte);
}

inline QVariantList TypesFirstRow()
{
    // Values follow the AddTypesFields column order. The RAW bytes are built with an explicit
    // length of 4 so the embedded zero byte is kept.
    return {7, QStringLiteral("Дом 5"), -300, 100000, 65535, true, 51.6575406981495, 1.2345, 40659.0, 0.5, 40659.5,
            QByteArray("\x00\xff\x10" "A", 4), 1, QByteArray("\x01\x80\xfe"), QStringLiteral("Привет"), QByteArray(),
            QStringLiteral("abc"), 255};
}

// Row 2 is null everywhere except the two times, which hold 0.
inline void FillTypesTable(TdxMemDataEx &table)
{
    AddTypesFields(table);
    table.Open();
    table.AppendRecord(TypesFirstRow());
    QVariantList second;
    // Start from all-null values, then set only the two time columns.
    for (int i = 0; i < table.FieldCount(); ++i)
        second.append(QVariant());
    second[table.FieldIndex(QStringLiteral("AT"))] = 0.0;
    second[table.FieldIndex(QStringLiteral("DATE_TIME"))] = 0.0;
    table.AppendRecord(second);
}

// A subclass that names itself, as the point table does.
class TNamedTable : public TdxMemDataEx {
public:
    // This gives a class name that differs from the one stored in the golden stream.
    QString ClassName() const override { return QStringLiteral("TZemlarExpertObjectPointDataSet"); }
};

} // namespace zemlar::test
