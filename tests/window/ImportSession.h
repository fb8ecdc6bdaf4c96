/*
 * Stands in for the back office, answering from tables that a test fills in beforehand. Each
 * request is logged in calls, then announced to onCall, then checked against failures, and only
 * after that answered, so the log also holds the calls that fail. The log doubles as the counter
 * behind the "method#n" keys, and clearing it restarts the numbering. The UTF-8 entry goes through
 * the base class and marks the logged call afterwards.
 */
#pragma once

// A back-office session for the import tests: knows ledger sets by name, records every
// request with the cursor shown at the time, and fails the calls it is told to fail.
#include "backoffice/contract/BackOffice.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/widgets/Screen.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

namespace kx::testing {

struct ImportCall {
    QString method;
    QString request;
    Qt::CursorShape cursor;
    bool utf8 = false; // came by the UTF-8 road
};

struct Failure {
    int status = -1;
    QString error;
};

class ImportSession : public backoffice::Session {
public:
    QString userCode() const override { return QStringLiteral("tester"); }
    QString userName() const override { return QStringLiteral("测试员"); }

    int call(const QString& method, const QString& requestXml, QByteArray& resultXml, QString& error) override
    {
        calls.push_back({method, requestXml, Screen::cursor()});
        if (onCall)
            onCall(method);
        // The current call is already in the log, so the second Get_fundid looks up
        // "Get_fundid#2". onCall has run by now and can still add a failure for this very call. A
        // failing call leaves resultXml untouched.
        const auto failure = failures.find(method + QLatin1Char('#') + QString::number(countOf(method)));
        if (failure != failures.end()) {
            error = failure->error;
            return failure->status;
        }
        if (method == QLatin1String("Get_fundid")) {
            const QString name = fundNameOf(requestXml);
            Recordset rs({FieldInfo {QStringLiteral("l_id"), FieldType::String, 20}});
            // An unknown name is no error: the status stays 0 and the recordset has no row.
            if (fundIds.contains(name))
                rs.addRow({Variant(fundIds.value(name))});
            resultXml = rs.toXml();
            return 0;
        }
        if (method == QLatin1String("Sunkmdz_Import")) {
            resultXml.clear();
            return 1;
        }
        error = QStringLiteral("未知的业务方法[%1]").arg(method);
        return -1;
    }

    int callUtf8(const QString& method, QByteArrayView requestXml, QByteArray& resultXml, QString& error) override
    {
        const int status = Session::callUtf8(method, requestXml, resultXml, error);
        // Searching from the newest entry leaves earlier calls of the same method as they were.
        // The mark is set only after the call returns, so onCall still sees false.
        for (auto c = calls.rbegin(); c != calls.rend(); ++c)
            if (c->method == method) {
                c->utf8 = true;
                break;
            }
        return status;
    }

    std::vector<backoffice::DictionaryEntry> dictionary(const QString&) override { return {}; }

    std::vector<ImportCall> callsOf(const QString& method) const
    {
        std::vector<ImportCall> out;
        for (const ImportCall& c : calls)
            if (c.method == method)
                out.push_back(c);
        return out;
    }

    // Ledger-set ids by worksheet name.
    QHash<QString, QString> fundIds;
    // "method#n": the nth call of the method (from 1) fails so.
    QHash<QString, Failure> failures;
    std::function<void(const QString& method)> onCall;
    std::vector<ImportCall> calls;

private:
    int countOf(const QString& method) const
    {
        int n = 0;
        for (const ImportCall& c : calls)
            n += c.method == method;
        return n;
    }
    // The name as sent, unescaped, from <Param fundName="..." />.
    static QString fundNameOf(const QString& request)
    {
        const qsizetype start = request.indexOf(QLatin1Char('"')) + 1;
        const qsizetype end = request.lastIndexOf(QLatin1Char('"'));
        QString name = request.mid(start, end - start);
        // &amp; must come last: "&amp;lt;" then ends as the literal "&lt;", whereas replacing it
        // first would turn it into "<".
        name.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        return name;
    }
};

} // namespace kx::testing
