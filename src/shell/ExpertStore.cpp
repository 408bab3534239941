/*
 * Keeps data messages whose text lives in a memo column of a database table, and builds on them
 * the store of key=value lines. Each public operation of TZemlarExpertDataMessage takes the
 * recursive mutex FCS, so Read and Write can call into the body readers and writers, which take it
 * again on the same thread. Read fetches lines from the storage and loads them, and Write saves
 * all lines and hands them to the storage. The store's own methods change only FValueText in
 * memory.
 */
#include "shell/ExpertStore.h"

#include "shell/Errors.h"
#include "shell/ShellTexts.h"

namespace zemlar {

namespace {

const QString StoredStringsBlock = QStringLiteral("StoredStrings");

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

// --- TZemlarExpertDataMessage -----------------------------------------------

void TZemlarExpertDataMessage::SetStorage(IDataMessageTextStorage *storage)
{
    QMutexLocker lock(&FCS);
    FStorage = storage;
}

void TZemlarExpertDataMessage::SetDefaults(const QString &tableName, const QString &fieldName)
{
    QMutexLocker lock(&FCS);
    FDefTableName = tableName;
    FDefFieldName = fieldName;
}

void TZemlarExpertDataMessage::Zero()
{
    QMutexLocker lock(&FCS);
    // DoClear empties the content and DoLoaded then reacts to it, the same hook Read calls after
    // loading.
    DoClear();
    DoLoaded();
}

QString TZemlarExpertDataMessage::Init()
{
    QMutexLocker lock(&FCS);
    try {
        // A fault in DoValidate comes back as text, not as an exception.
        DoValidate();
    } catch (const std::exception &e) {
        return DescribeException(e);
    }
    return {};
}

bool TZemlarExpertDataMessage::Read(const QString &tableName, const QString &fieldName)
{
    QMutexLocker lock(&FCS);
    try {
        if (!FStorage)
            throw EDataMessageError(texts::DataMessageNoStorage);
        // Empty names fall back to the defaults set by SetDefaults.
        const QStringList lines = FStorage->ReadStrings(tableName.isEmpty() ? FDefTableName : tableName,
                                                        fieldName.isEmpty() ? FDefFieldName : fieldName);
        // No lines, as for a table without a row, keep the current content, but DoLoaded still
        // runs.
        if (!lines.isEmpty())
            LoadFromStrings(lines);
        DoLoaded();
        return true;
    } catch (const std::exception &e) {
        LogError(DescribeException(e), true);
        return false;
    }
}

bool TZemlarExpertDataMessage::Write(const QString &tableName, const QString &fieldName)
{
    QMutexLocker lock(&FCS);
    try {
        if (!FStorage)
            throw EDataMessageError(texts::DataMessageNoStorage);
        QStringList lines;
        SaveToStrings(lines, true);
        FStorage->WriteStrings(tableName.isEmpty() ? FDefTableName : tableName,
                               fieldName.isEmpty() ? FDefFieldName : fieldName, lines);
        return true;
    } catch (const std::exception &e) {
        LogError(DescribeException(e), true);
        return false;
    }
}

void TZemlarExpertDataMessage::DoAssign(const TDataMessage &source)
{
    QMutexLocker lock(&FCS);
    TDataMessageEx::DoAssign(source);
}

void TZemlarExpertDataMessage::DoWriteBody(QStringList &list) const
{
    QMutexLocker lock(&FCS);
    TDataMessageEx::DoWriteBody(list);
}

void TZemlarExpertDataMessage::DoReadBody(const QStringList &list)
{
    QMutexLocker lock(&FCS);
    TDataMessageEx::DoReadBody(list);
}

// --- TZemlarExpertStore -----------------------------------------------------

TZemlarExpertStore::TZemlarExpertStore()
{
    // With these defaults Read and Write without names use table TStore, column Store.
    SetDefaults(QStringLiteral("TStore"), QStringLiteral("Store"));
}

int TZemlarExpertStore::IndexOfKey(const QString &AID) const
{
    // Both sides are upper-cased, so "main.left" finds the line "Main.Left=10"; lines without "="
    // are skipped and the first match wins.
    const QString wanted = AID.toUpper();
    for (qsizetype i = 0; i < FValueText.size(); ++i) {
        const QString &line = FValueText.at(i).Text;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).toUpper() == wanted)
            return int(i);
    }
    return -1;
}

void TZemlarExpertStore::StoreString(const QString &AID, const QString &AValue)
{
    // Both checks come before the lock since they only read the arguments.
    if (HasLineBreak(AID) || HasLineBreak(AValue))
        throw EDataMessageError(texts::DataMessageLineBreak.arg(AID));
    // The key of a line ends at its first "=": such a key could never be
    // found again, and every store would append another line.
    if (AID.contains(QLatin1Char('=')))
        throw EDataMessageError(texts::StoreKeyEquals.arg(AID));
    QMutexLocker lock(&FCS);
    const QString line = AID + QLatin1Char('=') + AValue;
    const int index = IndexOfKey(AID);
    // Example: StoreString("W", "5") when the line "w=3" exists gives the single line "W=5", with
    // the new spelling of the key.
    if (index >= 0)
        FValueText[index].Text = line;
    else
        FValueText.append({line, 0});
}

int TZemlarExpertStore::RestoreString(const QString &AID, QString &AValue)
{
    QMutexLocker lock(&FCS);
    const int index = IndexOfKey(AID);
    if (index < 0) {
        AValue.clear();
        return -1;
    }
    const QString &line = FValueText.at(index).Text;
    // The value is everything after the first "=", so the line "Filter=a=b" gives "a=b".
    AValue = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return index;
}

QString TZemlarExpertStore::RestoreStringDef(const QString &AID, const QString &ADefValue)
{
    QString value;
    // A key stored with an empty value returns that empty value, not ADefValue.
    return RestoreString(AID, value) >= 0 ? value : ADefValue;
}

void TZemlarExpertStore::DeleteString(const QString &AID)
{
    QMutexLocker lock(&FCS);
    const int index = IndexOfKey(AID);
    // Only the first matching line is removed.
    if (index >= 0)
        FValueText.removeAt(index);
}

QStringList TZemlarExpertStore::Entries()
{
    QMutexLocker lock(&FCS);
    QStringList lines;
    for (const TTaggedString &item : FValueText)
        lines.append(item.Text);
    return lines;
}

void TZemlarExpertStore::DoAssign(const TDataMessage &source)
{
    auto *store = dynamic_cast<const TZemlarExpertStore *>(&source);
    // For another store its lock is taken too, so its content cannot change while it is copied;
    // assigning to itself takes only the own lock.
    if (store && store != this) {
        QMutexLocker sourceLock(&store->FCS);
        TZemlarExpertDataMessage::DoAssign(source);
    } else {
        TZemlarExpertDataMessage::DoAssign(source);
    }
}

void TZemlarExpertStore::DoWriteBody(QStringList &list) const
{
    QMutexLocker lock(&FCS);
    // The body is the "[Store]" header followed by the entry lines as one StoredStrings block.
    list.append(QStringLiteral("[Store]"));
    WriteStrings(list, StoredStringsBlock, FValueText);
}

void TZemlarExpertStore::DoReadBody(const QStringList &list)
{
    QMutexLocker lock(&FCS);
    ReadStrings(list, StoredStringsBlock, FValueText, false);
}

void TZemlarExpertStore::DoClear()
{
    // Called by Zero, which already holds the lock.
    FValueText.clear();
}

} // namespace zemlar
