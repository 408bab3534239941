#pragma once
// Data messages kept in a memo column of a database table, and the store:
// the per-user key=value memory of windows and dialogs.

#include "shell/DataMessage.h"

#include <QMutex>

namespace zemlar {

// Where a message's text lives: the memo column of a table's single row.
class IDataMessageTextStorage {
public:
    virtual ~IDataMessageTextStorage() = default;
    // The column's text as lines; none when the table has no row.
    virtual QStringList ReadStrings(const QString &tableName, const QString &fieldName) = 0;
    // Replaces the column's text, appending the row when the table is empty.
    virtual void WriteStrings(const QString &tableName, const QString &fieldName, const QStringList &lines) = 0;
};

// Every operation holds the message's lock for its whole duration.
class TZemlarExpertDataMessage : public TDataMessageEx {
public:
    QString ClassName() const override { return QStringLiteral("TZemlarExpertDataMessage"); }

    void Lock() { FCS.lock(); }
    void UnLock() { FCS.unlock(); }

    // Empties the content and reacts to it.
    void Zero();
    // Checks the content: an empty text, or "ClassName: message" of the fault.
    QString Init();
    // Loads the text of the storage (empty names: the defaults). A fault is
    // logged with a date stamp and gives false; what was loaded before it
    // stays.
    bool Read(const QString &tableName = QString(), const QString &fieldName = QString());
    // Writes the whole text into the storage; faults as for Read.
    bool Write(const QString &tableName = QString(), const QString &fieldName = QString());

    // Not owned; Read and Write fail while none is set.
    void SetStorage(IDataMessageTextStorage *storage);
    IDataMessageTextStorage *Storage() const { return FStorage; }
    const QString &DefTableName() const { return FDefTableName; }
    const QString &DefFieldName() const { return FDefFieldName; }
    void SetDefaults(const QString &tableName, const QString &fieldName);

protected:
    void DoAssign(const TDataMessage &source) override;
    void DoWriteBody(QStringList &list) const override;
    void DoReadBody(const QStringList &list) override;

    virtual void DoClear() = 0;
    virtual void DoValidate() = 0;
    virtual void DoLoaded() = 0;

    mutable QRecursiveMutex FCS;

private:
    IDataMessageTextStorage *FStorage = nullptr;
    QString FDefTableName;
    QString FDefFieldName;
};

// Entries are lines "key=value" in ValueText; keys are compared
// case-insensitively. Only memory changes: Write stores the text.
class TZemlarExpertStore : public TZemlarExpertDataMessage {
public:
    TZemlarExpertStore();

    QString ClassName() const override { return QStringLiteral("TZemlarExpertStore"); }

    // Replaces the value of an existing key in place, otherwise appends the
    // entry. A key or value with a line break is refused (EDataMessageError):
    // it would split the entry's line and spoil the whole stored text.
    void StoreString(const QString &AID, const QString &AValue);
    // The line index of the key, or -1 with an empty value.
    int RestoreString(const QString &AID, QString &AValue);
    QString RestoreStringDef(const QString &AID, const QString &ADefValue);
    void DeleteString(const QString &AID);

    // The entry lines, in order.
    QStringList Entries();

protected:
    void DoAssign(const TDataMessage &source) override;
    void DoWriteBody(QStringList &list) const override;
    void DoReadBody(const QStringList &list) override;
    void DoClear() override;
    void DoValidate() override {}
    void DoLoaded() override {}

private:
    int IndexOfKey(const QString &AID) const;
};

} // namespace zemlar
