#pragma once

// A back-office session for window tests: serves the ledger-set dictionary, records every
// business-method call and answers "Get_Vouchers" as told.
#include "backoffice/contract/BackOffice.h"
#include "backoffice/vouchers/VoucherQuery.h"
#include "packages/kxLib/IniFile.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RowsetSink.h"
#include "platform/widgets/Screen.h"

#include <QBuffer>
#include <functional>
#include <vector>

namespace kx::test {

struct RecordedCall {
    QString method;
    QString request;
    QString fundGroupInIni; // "FundGroup_Sun" as the INI file held it during the call
    Qt::CursorShape cursor = Qt::ArrowCursor; // the screen's cursor during the call
};

struct VoucherAnswer {
    int status = 0;
    QString error;
    QByteArray xml; // the result; empty = no result text
    // Lines the back office hands over as rows before it fails with status and error; the
    // failure after some rows that only the rows road can meet.
    int linesBeforeFailure = 0;
};

std::vector<FieldInfo> voucherFields();

class FakeSession : public backoffice::Session {
public:
    QString userCode() const override { return QStringLiteral("tester"); }
    QString userName() const override { return QStringLiteral("测试员"); }

    int call(const QString& method, const QString& requestXml, QByteArray& resultXml,
             QString& error) override
    {
        record(method, requestXml);
        if (method != QStringLiteral("Get_Vouchers")) {
            error = QStringLiteral("未知的业务方法[%1]").arg(method);
            return -1;
        }
        resultXml = answer.xml;
        error = answer.error;
        return answer.status;
    }

    int callRows(const QString& method, const QString& requestXml, RowsetSink& rows,
                 QString& error) override
    {
        if (answer.linesBeforeFailure <= 0 || method != QStringLiteral("Get_Vouchers"))
            return Session::callRows(method, requestXml, rows, error);
        record(method, requestXml);
        const std::vector<FieldInfo> fields = voucherFields();
        rows.begin(fields);
        const QString text = QStringLiteral("半途");
        std::vector<const QString*> line(fields.size(), nullptr);
        line[0] = line[1] = &text; // kjkm, kmmc
        for (int i = 0; i < answer.linesBeforeFailure; ++i)
            rows.addRowTexts(line);
        // Even a rowset the back office finished is not its result when the call fails.
        rows.end();
        error = answer.error;
        return answer.status;
    }

    std::vector<backoffice::DictionaryEntry> dictionary(const QString& name) override
    {
        if (name == QStringLiteral("用户账套"))
            return ledgerSets;
        return {};
    }

    std::vector<backoffice::DictionaryEntry> ledgerSets = {
        {QStringLiteral("001"), QStringLiteral("成长基金")},
        {QStringLiteral("002"), QStringLiteral("稳健基金")},
        {QStringLiteral("010"), QStringLiteral("货币基金")},
    };
    VoucherAnswer answer;
    std::vector<RecordedCall> calls;

private:
    void record(const QString& method, const QString& requestXml)
    {
        RecordedCall c {method, requestXml, {}, Screen::cursor()};
        ReadIniValue(IniFilename, QStringLiteral("CwExport"), QStringLiteral("FundGroup_Sun"),
                     c.fundGroupInIni);
        calls.push_back(c);
    }
};

// The voucher fields as the back office sends them.
inline std::vector<FieldInfo> voucherFields()
{
    return backoffice::voucherLineFields();
}

// The voucher fields with n lines whose description names the period tag, so that a test can
// tell two answers apart.
inline QByteArray voucherXml(int n, const QString& tag)
{
    Recordset rs(voucherFields());
    for (int i = 0; i < n; ++i) {
        VariantArray row = {Variant(QStringLiteral("00%1").arg(1001 + i)), Variant("现金"),
                            Variant("2024001"), Variant(Decimal(1250, 2)),
                            Variant("D"), Variant(Decimal(0, 2)),
                            Variant("CNY"), Variant(Decimal(1000000, 6)),
                            Variant(DateTime(QDate(2024, 1, 2))), Variant("记"), Variant("张三"),
                            Variant(tag), Variant("001")};
        for (int t = 1; t <= 9; ++t)
            row.push_back(Variant());
        rs.addRow(row);
    }
    return rs.toXml();
}

} // namespace kx::test
