/*
 * Turns rows into rowset XML text, gathered in a buffer that goes to the device in large pieces.
 * The constructor puts the schema into the buffer and prepares the attribute opening of each
 * field, which all the row methods then reuse. Rows come in whole through addRow or addRowTexts,
 * or value by value between beginRow and endRow. Finishing closes the document and writes what is
 * left, so the output is complete only after that.
 */
#include "platform/core/recordset/RowsetXmlWriter.h"

#include "platform/core/base/Exception.h"
#include "platform/core/recordset/RowsetXmlSchema.h"
#include "platform/core/xml/XmlAttributeText.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace kx {

namespace {

// Compared with the buffer size only when a row ends, so the buffer can exceed it by the length of
// one row.
constexpr std::size_t kFlushAt = 1 << 16;

void appendInt(std::string& out, long long v)
{
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, std::size_t(r.ptr - buf));
}

} // namespace

struct RowsetXmlWriter::Impl {
    QIODevice& out;
    std::vector<FieldInfo> fields;
    // Filled by writeSchema in field order and indexed like fields. Each entry ends with the
    // opening quote, so whoever appends a value must add the closing one.
    std::vector<std::string> attrPrefix; // " name='" of each field
    std::string buf;
    // Offset in buf where the current row begins. It stays valid while the row is open because the
    // buffer is flushed only between rows.
    std::size_t rowStart = 0;
    bool inRow = false;
    bool finished = false;

    // Twice the flush limit, so a row that crosses the limit usually fits without a reallocation.
    Impl(QIODevice& o, std::vector<FieldInfo> f) : out(o), fields(std::move(f)) { buf.reserve(kFlushAt * 2); }

    void flush()
    {
        if (buf.empty()) return;
        const qint64 written = out.write(buf.data(), qint64(buf.size()));
        // A short count is treated as a failure just like an error result of -1.
        if (written != qint64(buf.size()))
            throw Exception(QStringLiteral("Could not write the rowset XML: %1").arg(out.errorString()));
        buf.clear();
    }

    void writeSchema()
    {
        buf += "<xml xmlns:s='";
        buf += rowsetxml::SchemaNamespace;
        buf += "'\n\txmlns:dt='";
        buf += rowsetxml::DataTypeNamespace;
        buf += "'\n\txmlns:rs='";
        buf += rowsetxml::RowsetNamespace;
        buf += "'\n\txmlns:z='";
        buf += rowsetxml::RowNamespace;
        buf += "'>\n<s:Schema id='RowsetSchema'>\n\t<s:ElementType name='row' content='eltOnly'>\n";
        // All usable real names are collected before any name is generated, so a generated name
        // also avoids fields that come later. With fields "Unit Price" and "c0", the first would
        // become "c0", finds it taken and is written as "c0_".
        std::vector<std::string> taken;
        for (const FieldInfo& f : fields)
            if (rowsetxml::isXmlName(f.name)) taken.push_back(f.name.toStdString());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldInfo& f = fields[i];
            std::string xmlName;
            if (rowsetxml::isXmlName(f.name)) {
                appendXmlAttributeText(xmlName, f.name);
            } else {
                // A generated name that no other field uses.
                xmlName = "c" + std::to_string(i);
                while (std::find(taken.begin(), taken.end(), xmlName) != taken.end())
                    xmlName += '_';
                taken.push_back(xmlName);
            }
            // Must be the same name as in the schema below, since it is what ties a row's
            // attribute to its field.
            attrPrefix.push_back(" " + xmlName + "='");
            buf += "\t\t<s:AttributeType name='";
            buf += xmlName;
            buf += '\'';
            if (!rowsetxml::isXmlName(f.name)) {
                buf += " rs:name='";
                appendXmlAttributeText(buf, f.name);
                buf += '\'';
            }
            buf += " rs:number='";
            // Field numbers in the schema count from 1, while indexes in this class count from 0.
            appendInt(buf, static_cast<long long>(i + 1));
            buf += '\'';
            if (f.nullable) buf += " rs:nullable='true'";
            if (f.hidden) buf += " rs:hidden='true'";
            buf += " rs:writeunknown='true'>\n\t\t\t<s:datatype dt:type='";
            buf += rowsetxml::dataTypeName(f.type);
            buf += '\'';
            if (const char* db = rowsetxml::dbTypeName(f.type)) {
                buf += " rs:dbtype='";
                buf += db;
                buf += '\'';
            }
            if (f.definedSize > 0) {
                buf += " dt:maxLength='";
                appendInt(buf, f.definedSize);
                buf += '\'';
            }
            // For exact numerics the scale is written even when it is 0, unlike the size and
            // precision, which are left out unless positive.
            if (isExactNumeric(f.type)) {
                buf += " rs:scale='";
                appendInt(buf, f.numericScale);
                buf += '\'';
            }
            if (f.precision > 0) {
                buf += " rs:precision='";
                appendInt(buf, f.precision);
                buf += '\'';
            }
            if (rowsetxml::isFixedLength(f.type)) buf += " rs:fixedlength='true'";
            if (!f.nullable) buf += " rs:maybenull='false'";
            buf += "/>\n\t\t</s:AttributeType>\n";
        }
        buf += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
    }

    void checkField(int index) const
    {
        // The sign is tested first, because a negative index cast to an unsigned type would become
        // a huge number.
        if (index < 0 || std::size_t(index) >= fields.size())
            throw Exception(QStringLiteral("Field index %1 is out of range (0..%2)").arg(index).arg(int(fields.size()) - 1));
    }

    void beginRow()
    {
        if (finished) throw Exception(QStringLiteral("The rowset XML is already finished"));
        // Remembered before anything of the row is appended, so that abandonRow can cut the buffer
        // back to this point.
        rowStart = buf.size();
        inRow = true;
        buf += "\t<z:row";
    }

    void endRow()
    {
        buf += "/>\n";
        inRow = false;
        // Flushing only after a complete row keeps an unfinished one in memory, where it can still
        // be taken back.
        if (buf.size() >= kFlushAt) flush();
    }

    // A row that failed half-way leaves nothing behind.
    void abandonRow()
    {
        buf.resize(rowStart);
        inRow = false;
    }

    // Expects a value that is not Null. If a conversion throws, the opened attribute is left in
    // the buffer, and the caller has to abandon the row.
    void writeVariant(std::size_t i, const Variant& v)
    {
        const FieldInfo& f = fields[i];
        buf += attrPrefix[i];
        char tmp[64];
        switch (f.type) {
        case FieldType::String: appendXmlAttributeText(buf, v.toString()); break;
        case FieldType::Boolean: buf += v.toBool() ? "True" : "False"; break;
        case FieldType::Single: {
            // Converting from float, not double, gives the shortest text that reads back as the
            // same float: 0.1 stays "0.1" instead of "0.10000000149011612".
            const auto r = std::to_chars(tmp, tmp + sizeof tmp, float(v.toDouble()));
            buf.append(tmp, std::size_t(r.ptr - tmp));
            break;
        }
        case FieldType::Double: {
            const auto r = std::to_chars(tmp, tmp + sizeof tmp, v.toDouble());
            buf.append(tmp, std::size_t(r.ptr - tmp));
            break;
        }
        case FieldType::Numeric:
        case FieldType::Decimal:
        case FieldType::Currency: {
            // In a field of scale 2, a value held as 1.5 is written as 1.50, while 1.234 stays as
            // it is.
            Decimal d = v.toDecimal();
            // Fewer decimals than the field declares are padded; more are kept, not rounded.
            if (d.scale() < f.numericScale && d.fitsScale(f.numericScale)) d = d.rescaled(f.numericScale);
            buf.append(tmp, d.format(tmp));
            break;
        }
        case FieldType::Date:
        case FieldType::DateTime:
        case FieldType::DateTimeTz: {
            // A date field keeps a time of day that a value brings along rather than lose it.
            const DateTime d = v.toDateTime();
            // A date field at midnight gives yyyy-mm-dd; the same field with a time of 08:30 gives
            // the full form with T08:30:00.
            buf.append(tmp, d.formatIso(tmp, f.type == FieldType::Date && !d.hasTime()));
            break;
        }
        default: {
            const std::int64_t n = v.toInt64();
            appendInt(buf, n);
            break;
        }
        }
        buf += '\'';
    }
};

RowsetXmlWriter::RowsetXmlWriter(QIODevice& out, std::vector<FieldInfo> fields)
    : impl_(std::make_unique<Impl>(out, std::move(fields)))
{
    // Has to run before any row, because it fills attrPrefix. The text only goes to the buffer
    // here, so the device sees nothing until the first flush.
    impl_->writeSchema();
}

RowsetXmlWriter::~RowsetXmlWriter()
{
    if (impl_->finished) return;
    try {
        finish();
    } catch (const Exception&) {
        // A destructor cannot report; a caller that cares calls finish() itself.
    }
}

void RowsetXmlWriter::addRow(const VariantArray& values)
{
    // Checked before the row is opened, so a wrong count leaves the buffer untouched.
    if (values.size() != impl_->fields.size())
        throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(impl_->fields.size()).arg(values.size()));
    impl_->beginRow();
    // Declared outside the try block so that the handler can name the field that failed.
    std::size_t i = 0;
    try {
        for (; i < values.size(); ++i)
            if (!values[i].isNull()) impl_->writeVariant(i, values[i]);
    } catch (const Exception& e) {
        // The half-written row is removed before the error goes on with the field's name, so the
        // caller can skip this row and add further ones.
        impl_->abandonRow();
        throw Exception(QStringLiteral("Field '%1': %2").arg(impl_->fields[i].name, e.message()));
    }
    impl_->endRow();
}

// The texts are escaped but not checked against the field's type, so the caller answers for their
// form. An empty string writes an empty attribute and so stays distinct from Null.
void RowsetXmlWriter::addRowTexts(const std::vector<const QString*>& values)
{
    if (values.size() != impl_->fields.size())
        throw Exception(QStringLiteral("A row needs %1 values, %2 were given").arg(impl_->fields.size()).arg(values.size()));
    impl_->beginRow();
    std::string& buf = impl_->buf;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        buf += impl_->attrPrefix[i];
        appendXmlAttributeText(buf, *values[i]);
        buf += '\'';
    }
    impl_->endRow();
}

void RowsetXmlWriter::beginRow()
{
    impl_->beginRow();
}

// Give each field at most once per row: nothing here remembers which fields were written, and XML
// does not allow an attribute to appear twice in one element.
void RowsetXmlWriter::addValueUtf8(int fieldIndex, std::string_view writtenForm)
{
    impl_->checkField(fieldIndex);
    if (!impl_->inRow) throw Exception(QStringLiteral("addValueUtf8 outside beginRow/endRow"));
    impl_->buf += impl_->attrPrefix[std::size_t(fieldIndex)];
    appendXmlAttributeText(impl_->buf, writtenForm);
    impl_->buf += '\'';
}

void RowsetXmlWriter::endRow()
{
    if (!impl_->inRow) throw Exception(QStringLiteral("endRow without beginRow"));
    impl_->endRow();
}

// Calling it again does nothing. A row still open is closed first, with the values it has so far.
void RowsetXmlWriter::finish()
{
    if (impl_->finished) return;
    if (impl_->inRow) impl_->endRow();
    // Set before the last flush, so that if this write throws, the destructor does not try to
    // finish a second time.
    impl_->finished = true;
    impl_->buf += "</rs:data>\n</xml>\n";
    impl_->flush();
}

} // namespace kx
