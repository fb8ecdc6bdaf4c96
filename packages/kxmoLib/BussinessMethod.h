#pragma once

#include "platform/core/recordset/Recordset.h"
#include "platform/core/values/Variant.h"

#include <QByteArrayView>
#include <QString>

#include "kxmoLib_export.h"

namespace kx {

class RowsetSink;

// Calls a business method of the installed back-office session in-process. Status 0 or more
// is success: result holds the result XML as text and error is empty. Below 0 is failure:
// result is Null and error holds the back office's text (possibly empty). Without a session
// the status is -1 with "未连接后台，请先登录". Any exception raised below ends as status -1
// with its message; none escapes.
KXMOLIB_EXPORT int BussinessMethod(const QString& method, const QString& xmlParam, Variant& result,
                                   QString& error);
// The same with the result text as the back office gives it, UTF-8, for XmlToRecordSet:
// no conversion and no copy of a text that may be hundreds of megabytes. Empty on failure.
KXMOLIB_EXPORT int BussinessMethod(const QString& method, const QString& xmlParam, QByteArray& result,
                                   QString& error);
// The same with the parameter as UTF-8 text, for a parameter as large as a worksheet: the
// back office reads it where it stands, without a UTF-16 copy.
KXMOLIB_EXPORT int BussinessMethodUtf8(const QString& method, QByteArrayView xmlParam, QByteArray& result,
                                       QString& error);

// The same for a caller that wants the result as a recordset: the one XmlToRecordSet makes of
// the result text, built while the back office produces the rows, so that the result is never
// held as text. Status and error as above; recordset is null on failure and when the result is
// no rowset.
KXMOLIB_EXPORT int BussinessMethod(const QString& method, const QString& xmlParam, RecordsetPtr& recordset,
                                   QString& error);

// The same for a caller that takes the result's rows as the back office produces them, never
// holding them: they go into rows (the fields, each row, the end; or the result text in one
// piece). Status and error as above; after a failure, what rows received is to be discarded.
KXMOLIB_EXPORT int BussinessMethod(const QString& method, const QString& xmlParam, RowsetSink& rows,
                                   QString& error);

// The recordset built from a result XML text (ADO rowset persistence format, UTF-8), or null
// for text that is no such result: a null pointer, empty text, malformed XML. No exception
// escapes.
KXMOLIB_EXPORT RecordsetPtr XmlToRecordSet(const char* xml);
// The same with an out parameter: true and the recordset, or false and null.
KXMOLIB_EXPORT bool XmlToRecordSet(const char* xml, RecordsetPtr& recordset);

} // namespace kx
