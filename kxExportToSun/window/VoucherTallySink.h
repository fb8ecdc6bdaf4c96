#pragma once

// Defined in the header for kxhost's batch export, which does not link the plug-in.
#include "kxExportToSun/window/VoucherTally.h"
#include "platform/core/base/Exception.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RowsetSink.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "kxexportwindow_export.h"

namespace kx {

// Hands the voucher lines a producer makes on to another sink and tallies them on the way
// (VoucherTotals), so that an export that never holds the lines still knows how many it wrote
// without a target code and what their debit and credit come to.
class KXEXPORTWINDOW_EXPORT VoucherTallySink : public RowsetSink {
public:
    explicit VoucherTallySink(RowsetSink& next) : next_(next) {}

    const VoucherTotals& totals() const { return totals_; }

    void begin(const std::vector<FieldInfo>& fields) override
    {
        code_ = amount_ = side_ = -1;
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            const QString& name = fields[std::size_t(i)].name;
            if (name.compare(VoucherCodeField, Qt::CaseInsensitive) == 0 && code_ < 0)
                code_ = i;
            else if (name.compare(VoucherAmountField, Qt::CaseInsensitive) == 0 && amount_ < 0)
                amount_ = i;
            else if (name.compare(VoucherSideField, Qt::CaseInsensitive) == 0 && side_ < 0)
                side_ = i;
        }
        next_.begin(fields);
    }

    void addRowTexts(const std::vector<const QString*>& values) override
    {
        const auto at = [&](int field) -> const QString* {
            return field >= 0 && field < static_cast<int>(values.size()) ? values[std::size_t(field)] : nullptr;
        };
        const QString* code = at(code_);
        const QString* amount = at(amount_);
        const QString* side = at(side_);
        std::optional<Decimal> value;
        VoucherSide s = VoucherSide::None;
        if (amount && side_ >= 0) {
            value = Decimal::parse(QStringView(*amount));
            s = side ? VoucherSideOf(QStringView(*side)) : VoucherSide::None;
        }
        TallyLine(totals_, code_ >= 0 && (!code || IsMissingCode(QStringView(*code))), s, value);
        next_.addRowTexts(values);
    }

    // The back office's own road: its texts as UTF-8, passed on as they came.
    void addRowUtf8(const std::vector<std::string_view>& values) override
    {
        const auto at = [&](int field) -> std::string_view {
            return field >= 0 && field < static_cast<int>(values.size()) ? values[std::size_t(field)] : std::string_view();
        };
        const std::string_view code = at(code_);
        const std::string_view amount = at(amount_);
        std::optional<Decimal> value;
        VoucherSide s = VoucherSide::None;
        if (amount.data() && side_ >= 0) {
            value = Decimal::parse(amount.data(), amount.size());
            s = VoucherSideOf(at(side_));
        }
        TallyLine(totals_, code_ >= 0 && IsMissingCode(code), s, value);
        next_.addRowUtf8(values);
    }

    void end() override { next_.end(); }

    // A producer that made its result as text: tallied as the window tallies its grid.
    void addXml(QByteArray xml) override
    {
        try {
            if (const std::shared_ptr<Recordset> lines = Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size()))))
                totals_ = SumVouchers(*lines);
        } catch (const Exception&) {
            // What cannot be read is the next sink's to refuse.
        }
        next_.addXml(std::move(xml));
    }

private:
    RowsetSink& next_;
    VoucherTotals totals_;
    int code_ = -1;
    int amount_ = -1;
    int side_ = -1;
};

} // namespace kx
