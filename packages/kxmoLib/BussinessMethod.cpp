/*
 * Runs a named business method on the installed back-office session and hands the result back as
 * UTF-8 text, a Variant, a recordset or a stream of rows. Each call passes through onSession,
 * which turns a missing session or an exception into status -1 plus an error text. The text forms
 * share textCall, the Variant form builds on one of them, and the row forms put KeepingAlive
 * between the session and the receiving sink. XmlToRecordSet needs no session and parses a text
 * already at hand.
 */
#include "packages/kxmoLib/BussinessMethod.h"

#include "packages/kxmoLib/BackOfficeConnection.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/KeepAlive.h"
#include "platform/core/recordset/RecordsetBuilder.h"

#include <cstring>
#include <exception>
#include <new>

namespace kx {

namespace {
const QString kNotConnected = QStringLiteral("未连接后台，请先登录");
const QString kFailedWithoutText = QStringLiteral("后台调用失败");

// A failure must never look like a silent one: an exception without a text gets one.
QString orDefault(const QString& message)
{
    return message.isEmpty() ? kFailedWithoutText : message;
}

// Hands the rows on and keeps a waiting user interface alive while the back office produces
// them (platform/core/base/KeepAlive.h).
class KeepingAlive final : public RowsetSink {
public:
    explicit KeepingAlive(RowsetSink& rows) : rows_(rows) {}
    void begin(const std::vector<FieldInfo>& fields) override
    {
        rows_.begin(fields);
        keepAlive();
    }
    void addRowTexts(const std::vector<const QString*>& values) override
    {
        rows_.addRowTexts(values);
        counted();
    }
    void addRowUtf8(const std::vector<std::string_view>& values) override
    {
        rows_.addRowUtf8(values);
        counted();
    }
    void end() override { rows_.end(); }
    void addXml(QByteArray xml) override { rows_.addXml(std::move(xml)); }

private:
    void counted()
    {
        // The mask is zero at each multiple of 1024: rows 1 to 1023 pass straight through, row
        // 1024 calls keepAlive(), then row 2048. Overflow of the unsigned counter keeps this
        // rhythm.
        if ((++count_ & 1023) == 0)
            keepAlive();
    }

    RowsetSink& rows_;
    unsigned count_ = 0;
};

// Runs one call on the installed session; whatever the call throws becomes the call's error.
template<typename Call>
int onSession(QString& error, Call&& call)
{
    error.clear();
    backoffice::Session* session = BackOfficeSession();
    if (!session) {
        error = kNotConnected;
        return -1;
    }
    try {
        // A negative status returned here keeps the error the call itself set, even an empty one;
        // orDefault only covers exceptions.
        return call(*session);
    } catch (const Exception& e) {
        error = orDefault(e.message());
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("后台调用失败：内存不足");
    } catch (...) {
        // A library's own text is no message for the user.
        error = kFailedWithoutText;
    }
    return -1;
}

// A call whose result comes as text: empty on failure.
template<typename Call>
int textCall(QByteArray& result, QString& error, Call&& call)
{
    result.clear();
    const int status = onSession(error, [&](backoffice::Session& session) {
        // The session writes to a local message, so text it leaves beside a status of 0 or more
        // never reaches error.
        QString message;
        const int status = call(session, message);
        if (status < 0)
            error = message;
        return status;
    });
    // The call may have filled part of result before it failed or threw; callers must not see that
    // part.
    if (status < 0)
        result = QByteArray();
    return status;
}

} // namespace

int BussinessMethod(const QString& method, const QString& xmlParam, QByteArray& result,
                    QString& error)
{
    return textCall(result, error, [&](backoffice::Session& session, QString& message) {
        return session.call(method, xmlParam, result, message);
    });
}

int BussinessMethodUtf8(const QString& method, QByteArrayView xmlParam, QByteArray& result,
                        QString& error)
{
    return textCall(result, error, [&](backoffice::Session& session, QString& message) {
        return session.callUtf8(method, xmlParam, result, message);
    });
}

int BussinessMethod(const QString& method, const QString& xmlParam, RecordsetPtr& recordset,
                    QString& error)
{
    // Reset before the session check, so that a missing session or an exception also leaves null,
    // not the caller's old recordset.
    recordset.reset();
    return onSession(error, [&](backoffice::Session& session) {
        // Rows built before a failure go with the builder.
        RecordsetBuilder rows;
        // passing keeps a reference to rows, so rows has to be declared first and outlive it.
        KeepingAlive passing(rows);
        QString message;
        const int status = session.callRows(method, xmlParam, passing, message);
        if (status < 0)
            error = message;
        else
            recordset = rows.take();
        return status;
    });
}

int BussinessMethod(const QString& method, const QString& xmlParam, RowsetSink& rows, QString& error)
{
    return onSession(error, [&](backoffice::Session& session) {
        // Rows go straight to the caller's sink and cannot be recalled on failure. An exception
        // thrown by that sink also ends as -1.
        KeepingAlive passing(rows);
        QString message;
        const int status = session.callRows(method, xmlParam, passing, message);
        if (status < 0)
            error = message;
        return status;
    });
}

int BussinessMethod(const QString& method, const QString& xmlParam, Variant& result,
                    QString& error)
{
    result = Variant();
    QByteArray xml;
    // The QByteArray argument selects the text overload, so this does not call itself.
    const int status = BussinessMethod(method, xmlParam, xml, error);
    if (status >= 0)
        result = Variant(QString::fromUtf8(xml));
    return status;
}

RecordsetPtr XmlToRecordSet(const char* xml)
{
    if (!xml || !*xml)
        return nullptr;
    // Whatever fromXml throws becomes null, so the caller cannot tell malformed text from another
    // failure.
    try {
        return Recordset::fromXml(std::string_view(xml, std::strlen(xml)));
    } catch (...) {
        return nullptr;
    }
}

bool XmlToRecordSet(const char* xml, RecordsetPtr& recordset)
{
    recordset = XmlToRecordSet(xml);
    return recordset != nullptr;
}

} // namespace kx
