#pragma once

#include "backoffice/contract/Model.h"
#include "backoffice/mapping/MappingRows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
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
// The same for a text: the window's form is read where it stands, without a copy in another
// encoding (the entries' texts may refer into xml, which must outlive them); any other form is
// handed to the XML parser as UTF-8, so that text and bytes are read alike.
KXBACKOFFICEENGINE_EXPORT MappingImportRequest parseMappingImportRequest(QStringView xml);

// The same request as the window writes it, in UTF-8, read where it stands: the rows are views
// of the text, which must outlive them, and nothing of them is held beside it. Any other form
// (attributes in another order or spacing, references, characters that XML reads otherwise than
// they stand, bytes that are no UTF-8 XML can carry) is none: parseMappingImportRequest reads
// such a text, and reads the window's form alike.
class KXBACKOFFICEENGINE_EXPORT MappingRequestRows final : public MappingRowSource {
public:
    // The request when it has the window's form, looked through once; none otherwise. A
    // ledger-set id that is no number raises as parseMappingImportRequest does.
    static std::optional<MappingRequestRows> read(std::string_view xml);

    int ledgerSetId() const { return ledgerSetId_; }
    std::size_t items() const { return items_; }
    void restart() override;
    bool next(MappingRowTexts& row) override;

private:
    MappingRequestRows(std::string_view xml, std::size_t firstItem, std::size_t items, int ledgerSetId);

    std::string_view xml_;
    std::size_t firstItem_ = 0;
    std::size_t items_ = 0;
    int ledgerSetId_ = 0;
    std::size_t at_ = 0;
    std::size_t left_ = 0;
};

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
