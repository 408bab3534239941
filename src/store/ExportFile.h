#pragma once
// Export files: the container in which settings rows, the store and the
// whole database leave and enter the program. In the tagged value encoding:
//   "TPF0";
//   identifier "ZemlarExpert.ExportFile[" + kind name + "]";
//   date: the moment of the export;
//   integer: the number of characters of the data text;
//   string: MD5 of the data text, upper-case hexadecimal;
//   string: the data text, the enciphered payload in upper-case hex.
// The payload is enciphered with RC6 in CTSx mode (store/Rc6.h) under a
// 256-byte key derived from the password by KDFx over SHA-512 with the
// upper-case hex MD5 of the password as salt and index 1 (store/Kdf.h);
// no initialisation vector. A row kind's payload is a one-row memory table
// stream; the database kind's payload is the database file's bytes.
//
// Faults of the container raise EZemlarExpertDatabaseError, of the value
// encoding EValueStreamError.

#include "core/GeoTypes.h"
#include "store/StoreSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

namespace zemlar {

class TdxMemDataEx;

enum TZemlarExpertDBExportImport { eiSystem, eiProxy, eiServer, eiFilter, eiObject, eiStore, eiDatabase };

QString ExportKindName(TZemlarExpertDBExportImport kind); // "eiSystem", …
QString ExportTypeIdent(TZemlarExpertDBExportImport kind); // "ZemlarExpert.ExportFile[eiSystem]"
QString ExportExtension(TZemlarExpertDBExportImport kind); // "zemlar-expert-system", …
QString ExportDescription(TZemlarExpertDBExportImport kind); // "Системные настройки", …

// "-system-options", "-proxy-007", "-server-003", "-filter-012",
// "-object-001-000145", "-system-store", "-database": id is the proxy,
// server or filter id, for objects the server; objectNumber only for
// objects. Numbers are unsigned, at least 3 (6) digits.
QString ExportNamePart(TZemlarExpertDBExportImport kind, int id = 0, int objectNumber = 0);
// The time of the export as "yyyymmdd-hhmmss", the name part, ".", the
// extension.
QString ExportDefaultFileName(TZemlarExpertDBExportImport kind, const QDateTime &when, int id = 0,
                              int objectNumber = 0);
// File dialog filter: description, title and the pattern, "… (*.ext)".
QString ExportDialogFilter(TZemlarExpertDBExportImport kind, const QString &title);

// The cipher of the payload.
QByteArray ExportKey(const QByteArray &password);
QByteArray EncipherExportPayload(const QByteArray &payload, const QByteArray &password);
QByteArray DecipherExportPayload(const QByteArray &cipher, const QByteArray &password);

void WriteExportFile(QIODevice &device, TZemlarExpertDBExportImport kind, const QByteArray &payload, TDateTime when,
                     const QByteArray &password = build::DatabasePassword);
// The payload of a file of the expected kind. The identifier must be the
// kind's ("Формат потока некорректен (ExportTypeIdent)."), the data text as
// long as stated ("(размер блока)") and of the stated digest ("(хэш
// блока)"). when receives the stored date.
QByteArray ReadExportFile(QIODevice &device, TZemlarExpertDBExportImport kind,
                          const QByteArray &password = build::DatabasePassword, TDateTime *when = nullptr);

// Files are written with permissions 0600 through a temporary file beside
// them that replaces them at the end.
void SaveExportFile(const QString &fileName, TZemlarExpertDBExportImport kind, const QByteArray &payload,
                    TDateTime when, const QByteArray &password = build::DatabasePassword);
QByteArray LoadExportFile(const QString &fileName, TZemlarExpertDBExportImport kind,
                          const QByteArray &password = build::DatabasePassword, TDateTime *when = nullptr);

// Payloads of the row kinds: the record stream of an open table, and back
// into a table (strict: the stored class name must be the table's).
QByteArray TableExportPayload(TdxMemDataEx &table);
void ReadTableExportPayload(const QByteArray &payload, TdxMemDataEx &table);

// The store kind: a one-row table of the store table's columns, "Row"
// (auto-increment, left null as auto-increment columns are not copied) and
// "Store" (memo: the store text).
QByteArray StoreExportPayload(const QString &storeText);
QString StoreTextFromExportPayload(const QByteArray &payload);

} // namespace zemlar
