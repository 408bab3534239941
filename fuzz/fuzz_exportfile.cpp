// The export file reader and the memory table's record stream reader on
// arbitrary bytes: reading either succeeds or raises one of the program's
// exceptions. A file that reads gives a payload that is written and read
// back unchanged; a table that reads writes a stream that reads back and is
// written again byte for byte; a failed strict read leaves the table closed.

#define FUZZ_TARGET_NAME "fuzz_exportfile"
#include "FuzzCheck.h"

#include "shell/Errors.h"
#include "store/ExportFile.h"
#include "store/MemData.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace zemlar;

namespace {

QByteArray StreamOf(TdxMemDataEx &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    table.WriteToStream(&buffer);
    return buffer.data();
}

bool Read(TdxMemDataEx &table, const QByteArray &bytes, bool lenient, int bufSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        table.ReadFromStream(&buffer, lenient, bufSize);
    } catch (const EException &) {
        return false;
    }
    return true;
}

void ExportFile(const QByteArray &bytes, TZemlarExpertDBExportImport kind)
{
    QByteArray payload;
    TDateTime when = 0;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            payload = ReadExportFile(buffer, kind, build::DatabasePassword, &when);
        } catch (const EException &) {
            return;
        }
    }
    QBuffer again;
    again.open(QIODevice::ReadWrite);
    WriteExportFile(again, kind, payload, when);
    again.seek(0);
    TDateTime whenAgain = 0;
    CHECK(ReadExportFile(again, kind, build::DatabasePassword, &whenAgain) == payload);
    CHECK(std::memcmp(&whenAgain, &when, sizeof when) == 0);
    if (kind == eiStore) {
        try {
            StoreTextFromExportPayload(payload);
        } catch (const EException &) {
        }
    }
}

void RecordStream(const QByteArray &bytes)
{
    TdxMemDataEx table;
    const int bufSize = bytes.isEmpty() ? 1 : 1 + quint8(bytes.back()) % 64;
    if (!Read(table, bytes, false, bufSize)) {
        CHECK(!table.Active());
        CHECK(table.FieldCount() == 0);
        return;
    }
    const QByteArray written = StreamOf(table);
    TdxMemDataEx again;
    if (!Read(again, written, false, 4096))
        zemlar::fuzz::Fail(FUZZ_TARGET_NAME, "a written stream does not read again");
    CHECK(again.RecordCount() == table.RecordCount());
    CHECK(StreamOf(again) == written);
    CHECK(again.GetHash() == table.GetHash());
}

void LenientStream(const QByteArray &bytes)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("DATE_TIME"), ftDateTime);
    table.AddField(QStringLiteral("LAT"), ftFloat);
    table.AddField(QStringLiteral("NAME"), ftString, 50);
    table.Open();
    table.AppendRecord({40659.5, 51.5, QStringLiteral("kept")});
    if (!Read(table, bytes, true, 64 * 1024)) {
        CHECK(table.RecordCount() == 1); // a failed lenient read leaves the table
        return;
    }
    CHECK(table.FieldCount() == 3);
    if (table.RecordCount() > 0)
        table.SmartLocateDateTime(40659.5, QStringLiteral("DATE_TIME"), ldtmNearest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ExportFile(bytes, eiStore);
    ExportFile(bytes, eiDatabase);
    RecordStream(bytes);
    LenientStream(bytes);
    return 0;
}
