#pragma once

#include "backoffice/contract/Model.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <string_view>
#include <vector>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// The parameter texts of the business methods, parsed without touching a database. Each
// parser raises kx::Exception with a Chinese text for text that is not well-formed XML, lacks
// the Param element or one of its attributes, or holds a value of the wrong form.

// "Get_fundid": <Param fundName="..." />
struct KXBACKOFFICEENGINE_EXPORT FundIdRequest {
    QString fundName; // trimmed
};
KXBACKOFFICEENGINE_EXPORT FundIdRequest parseFundIdRequest(std::string_view xml);

// "Sunkmdz_Import": <Param fZtbh = "..." ><Item kxCode=".." T1=".." .../>...</Param>
struct KXBACKOFFICEENGINE_EXPORT MappingImportRequest {
    int ledgerSetId = 0;
    std::vector<MappingEntry> items; // as sent, not yet trimmed
};
KXBACKOFFICEENGINE_EXPORT MappingImportRequest parseMappingImportRequest(std::string_view xml);
// The same for the text as the window hands it over, without a copy in another encoding. The
// entries' texts may refer into xml, which must outlive them.
KXBACKOFFICEENGINE_EXPORT MappingImportRequest parseMappingImportRequest(QStringView xml);

// "Get_Vouchers": <Param Fundid="001,002" BeginDate="yyyymmdd" endDate="yyyymmdd"/>; Fundid
// names ledger sets by their codes, as the ledger-set dictionaries deliver them.
struct KXBACKOFFICEENGINE_EXPORT VoucherRequest {
    QStringList ledgerSetCodes; // trimmed, in the order given, without repeats; empty = none
    QDate begin;
    QDate end;
};
KXBACKOFFICEENGINE_EXPORT VoucherRequest parseVoucherRequest(std::string_view xml);

// A ledger-set id as the window sends it: digits, blanks around them ignored.
KXBACKOFFICEENGINE_EXPORT int parseLedgerSetId(const QString& text);

} // namespace kx::backoffice
