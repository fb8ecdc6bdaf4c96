#pragma once

#include "backoffice/contract/BackOffice.h"
#include "backoffice/contract/Model.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

namespace sql {
class Transaction;
}

// Adds vouchers in one transaction, many rows per statement. Every voucher is checked before
// it is queued: known ledger set and accounts, a number not yet used, lines numbered, texts
// within their widths, debits equal to credits. Nothing is kept unless commit() is called.
class KXBACKOFFICEENGINE_EXPORT VoucherWriter {
public:
    explicit VoucherWriter(Database& db);
    ~VoucherWriter();
    VoucherWriter(const VoucherWriter&) = delete;
    VoucherWriter& operator=(const VoucherWriter&) = delete;

    // Raises kx::Exception with a clear text for a voucher that cannot be stored.
    void add(const Voucher& voucher);
    void commit();
    // The number after the highest one used in the ledger set, counting those added here.
    int nextNumber(int ledgerSetId);

private:
    struct LedgerInfo {
        QSet<QString> accounts;
        int maxStoredNumber = 0;
        int maxNumber = 0;
        QSet<int> added;
    };
    LedgerInfo& ledger(int ledgerSetId);
    void flush();
    void flushRows(QVariantList& values, int columns, const QString& table, const QString& columnList);

    Database& db_;
    std::unique_ptr<sql::Transaction> transaction_;
    QHash<int, LedgerInfo> ledgers_;
    int nextId_ = 1;
    QVariantList voucherValues_;
    QVariantList lineValues_;
    QHash<QString, QSqlQuery> statements_; // prepared once per table and row count
};

} // namespace kx::backoffice
