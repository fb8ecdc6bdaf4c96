#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// Column widths of the schema; results declare them as the texts' maximum lengths.
namespace limits {
constexpr int ledgerSetCode = 20;
constexpr int ledgerSetName = 100;
constexpr int accountCode = 40;
constexpr int accountName = 100;
constexpr int analysisCode = 40;
constexpr int voucherType = 20;
constexpr int person = 40;
constexpr int description = 200;
constexpr int currency = 3;
constexpr int userCode = 40;
constexpr int userName = 100;
} // namespace limits

// A date as the schema stores it: the integer yyyymmdd.
inline int storedDate(const QDate& date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

enum class LedgerKind { Fund,
                        Management };

struct KXBACKOFFICEENGINE_EXPORT LedgerSet {
    int id = 0;
    QString code;
    QString name;
    QString baseCurrency;
    LedgerKind kind = LedgerKind::Fund;
};

struct KXBACKOFFICEENGINE_EXPORT Account {
    QString code;
    QString name;
};

// One row of the mapping to the target ledger. Analysis codes in the order T1..T6, T8.
struct KXBACKOFFICEENGINE_EXPORT MappingEntry {
    QString kxCode;
    QString sunCode;
    std::array<QString, 7> t; // t[0..5] = T1..T6, t[6] = T8
};

struct KXBACKOFFICEENGINE_EXPORT VoucherLine {
    int lineNo = 0;
    QString accountCode;
    QString description;
    char dc = 'D'; // 'D' debit or 'C' credit
    std::int64_t amount = 0; // base currency, cents
    QString currency; // ISO code
    std::int64_t foreignAmount = 0; // cents of the line's currency
    std::int64_t rate = 1000000; // millionths
};

struct KXBACKOFFICEENGINE_EXPORT Voucher {
    int ledgerSetId = 0;
    int number = 0;
    QDate date;
    QString type;
    QString preparer;
    QString reviewer;
    std::vector<VoucherLine> lines;
};

struct KXBACKOFFICEENGINE_EXPORT User {
    QString code;
    QString name;
    bool hasPassword = false;
};

} // namespace kx::backoffice
