/*
 * Stands in for a back-office session so that tests can script its answers and inspect what
 * reached it. Text calls end in a callback given at construction, row calls in rowsFn when it is
 * set, and dictionary lookups in a second callback. On the way, counters and last-seen arguments
 * are recorded in public fields, which a test reads through a plain pointer after ownership has
 * passed on.
 */
#pragma once

#include "backoffice/contract/BackOffice.h"
#include "platform/core/recordset/RowsetSink.h"

#include <functional>
#include <map>

// A back-office session whose answers the test decides.
class FakeSession : public kx::backoffice::Session {
public:
    using CallFn = std::function<int(const QString& method, const QString& request,
                                     QByteArray& result, QString& error)>;
    using DictionaryFn = std::function<std::vector<kx::backoffice::DictionaryEntry>(const QString&)>;

    explicit FakeSession(CallFn call = {}, DictionaryFn dictionary = {})
        : call_(std::move(call)), dictionary_(std::move(dictionary)) {}
    ~FakeSession() override
    {
        if (destroyed)
            *destroyed = true;
    }

    QString userCode() const override { return QStringLiteral("u01"); }
    QString userName() const override { return QStringLiteral("张三"); }
    int call(const QString& method, const QString& requestXml, QByteArray& resultXml,
             QString& error) override
    {
        ++calls;
        lastMethod = method;
        lastRequest = requestXml;
        // With no callback the call succeeds with 0 and leaves resultXml and error as the caller
        // passed them.
        return call_ ? call_(method, requestXml, resultXml, error) : 0;
    }
    // The UTF-8 road: recorded, then answered as call answers.
    int callUtf8(const QString& method, QByteArrayView requestXml, QByteArray& resultXml, QString& error) override
    {
        ++utf8Calls;
        return Session::callUtf8(method, requestXml, resultXml, error);
    }
    // The rows road: as rowsFn tells when given, else the text handed over whole.
    int callRows(const QString& method, const QString& requestXml, kx::RowsetSink& rows,
                 QString& error) override
    {
        // Nothing is counted here, because the base version ends in call(), which does its own
        // recording; counting here too would make one request show as two.
        if (!rowsFn)
            return Session::callRows(method, requestXml, rows, error);
        ++calls;
        lastMethod = method;
        // The request is not stored on this path, so lastRequest keeps the value of an earlier
        // text call.
        return rowsFn(rows, error);
    }
    std::vector<kx::backoffice::DictionaryEntry> dictionary(const QString& name) override
    {
        ++dictionaryCalls;
        lastDictionary = name;
        return dictionary_ ? dictionary_(name) : std::vector<kx::backoffice::DictionaryEntry> {};
    }

    int calls = 0;
    int utf8Calls = 0;
    int dictionaryCalls = 0;
    QString lastMethod;
    QString lastRequest;
    QString lastDictionary;
    // Not owned: the flag must outlive the session, since the destructor writes to it. Null means
    // nobody is watching.
    bool* destroyed = nullptr;
    std::function<int(kx::RowsetSink& rows, QString& error)> rowsFn;

private:
    CallFn call_;
    DictionaryFn dictionary_;
};
