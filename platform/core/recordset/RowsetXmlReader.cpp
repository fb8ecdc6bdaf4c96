// Reads the ADO rowset XML persistence format with Expat, straight into the columns.

#include "platform/core/base/Exception.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RecordsetStorage.h"
#include "platform/core/recordset/RowsetXmlReader.h"
#include "platform/core/recordset/RowsetXmlSchema.h"
#include "platform/core/recordset/RowsetValueText.h"

#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <optional>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>

namespace kx {

namespace {

// Separates the namespace from the local name. It cannot occur in an XML name, so the last one in
// an expanded name is the separator even if the namespace holds another.
constexpr char kSep = '|';

// Expanded names as Expat reports them with namespace processing: "namespace|local".
const std::string kSchema = std::string(rowsetxml::SchemaNamespace) + kSep + "Schema";
const std::string kElementType = std::string(rowsetxml::SchemaNamespace) + kSep + "ElementType";
const std::string kAttributeType = std::string(rowsetxml::SchemaNamespace) + kSep + "AttributeType";
const std::string kDatatype = std::string(rowsetxml::SchemaNamespace) + kSep + "datatype";
const std::string kData = std::string(rowsetxml::RowsetNamespace) + kSep + "data";
const std::string kRow = std::string(rowsetxml::RowNamespace) + kSep + "row";
const std::string kRsName = std::string(rowsetxml::RowsetNamespace) + kSep + "name";
const std::string kRsNumber = std::string(rowsetxml::RowsetNamespace) + kSep + "number";
const std::string kRsNullable = std::string(rowsetxml::RowsetNamespace) + kSep + "nullable";
const std::string kRsMaybeNull = std::string(rowsetxml::RowsetNamespace) + kSep + "maybenull";
const std::string kRsHidden = std::string(rowsetxml::RowsetNamespace) + kSep + "hidden";
const std::string kRsDbType = std::string(rowsetxml::RowsetNamespace) + kSep + "dbtype";
const std::string kRsScale = std::string(rowsetxml::RowsetNamespace) + kSep + "scale";
const std::string kRsPrecision = std::string(rowsetxml::RowsetNamespace) + kSep + "precision";
const std::string kDtType = std::string(rowsetxml::DataTypeNamespace) + kSep + "type";
const std::string kDtMaxLength = std::string(rowsetxml::DataTypeNamespace) + kSep + "maxLength";

// Leaves out unchanged and returns false for any other spelling, which the callers turn into an
// error.
bool parseFlag(std::string_view v, bool& out)
{
    if (v == "true" || v == "1" || v == "True" || v == "TRUE") {
        out = true;
        return true;
    }
    if (v == "false" || v == "0" || v == "False" || v == "FALSE") {
        out = false;
        return true;
    }
    return false;
}

// Reads a size that must not be negative and clamps large ones instead of refusing them:
// "4294967295" gives INT_MAX. Empty text, a sign of minus before digits other than zero, or
// trailing characters give false.
bool parseSize(std::string_view v, int& out)
{
    long long n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    // On overflow from_chars still moves the pointer past all the digits, so the end test tells a
    // number too big for long long from digits followed by other text.
    if (r.ec == std::errc::result_out_of_range && r.ptr == v.data() + v.size() && !v.empty() && v[0] != '-') {
        out = INT_MAX;
        return true;
    }
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0) return false;
    out = n > INT_MAX ? INT_MAX : int(n);
    return true;
}

// The field being declared, gathered between the start and the end of its AttributeType. The type
// names stay as text until the end, because a nested datatype element may still replace them.
struct PendingField {
    FieldInfo info;
    std::string xmlName;
    std::string dataType = "string";
    std::string dbType;
};

// The schema as the rows need it: fields and their names in the rows.
struct SchemaInfo {
    // The map's keys point into the strings of xmlNames, so that vector must not change once the
    // map is filled, and a copy of this struct would still point into the original. After the
    // schema ends it is read without changes, which lets the parallel parsers share it.
    std::vector<FieldInfo> fields;
    std::vector<std::string> xmlNames;
    std::unordered_map<std::string_view, int> byXmlName; // views into xmlNames
};

// Where the document hands its rows over to parallel parsers: the raw start tags that
// open the rows' scope and the offset of the first byte after them.
struct HandOff {
    // The tags are kept as written because they carry the namespace declarations that the prefixes
    // of the rows depend on. The offset counts bytes from the start of the whole document.
    std::string rootTag;
    std::string dataTag;
    std::string rootName;
    std::string dataName;
    std::size_t dataStart = 0;
};

// Expat drives this class through the static callbacks, which pass on to start and end; these move
// a state machine through schema and rows. It runs either over a whole document, building its own
// schema and data, or over one piece of the rows, with a borrowed schema and columns that must
// outlive it.
class Reader {
public:
    // Reads a whole document; when handOffAllowed, stops at the start of the rows and
    // leaves them to readPiece.
    explicit Reader(bool handOffAllowed = false) : handOffAllowed_(handOffAllowed) { create(); }

    // Reads rows of a document whose schema is known, into the given columns.
    Reader(const SchemaInfo& schema, std::vector<Column>& columns) : chunkSchema_(&schema), chunkColumns_(&columns)
    {
        create();
        // A piece carries no schema element, and start would otherwise refuse its rs:data for
        // coming before the schema.
        schemaDone_ = true;
    }

    void create()
    {
        parser_ = XML_ParserCreateNS(nullptr, kSep);
        if (!parser_) throw Exception(QStringLiteral("Out of memory creating the XML parser"));
        // The parser keeps this pointer for the callbacks, so the object must stay where it is;
        // copying is deleted for that reason and because two owners would free one parser.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(parser_, &Reader::onText);
        XML_SetStartDoctypeDeclHandler(parser_, &Reader::onDoctype);
        XML_SetEntityDeclHandler(parser_, &Reader::onEntity);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetXmlDeclHandler(parser_, &Reader::onXmlDecl);
    }
    ~Reader() { XML_ParserFree(parser_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Feeds the text in pieces, so that Expat's copy of the input stays small; a piece grows
    // when a single token (a huge attribute) outgrows it, which keeps re-scanning linear.
    // Returns false when the document was handed off.
    bool feed(std::string_view xml, bool isFinal)
    {
        std::size_t chunk = std::size_t(1) << 20;
        std::size_t done = 0;
        // The loop runs once even for empty text, so that Expat gets the final call and can report
        // a document without elements.
        do {
            const std::size_t n = std::min(chunk, xml.size() - done);
            const bool last = isFinal && done + n == xml.size();
            if (XML_Parse(parser_, xml.data() + done, int(n), last) != XML_STATUS_OK) {
                // Stopping the parser makes XML_Parse return an error for a hand-off as well; the
                // flag tells this planned stop from a real failure.
                if (handedOff_) return false;
                fail();
            }
            done += n;
            int offset = 0, size = 0;
            // A buffer filled beyond half a piece is taken as a sign of an unfinished token. The
            // cap of INT_MAX / 2 also keeps the cast to int above within range.
            if (XML_GetInputContext(parser_, &offset, &size) && std::size_t(size) > chunk / 2)
                chunk = std::min(chunk * 2, std::size_t(INT_MAX / 2));
        } while (done < xml.size());
        return true;
    }

    // Returns null just when the document was handed off; otherwise it gives the finished data or
    // raises. Well-formed XML without a schema passes Expat, so it is checked for here.
    std::shared_ptr<Recordset::Impl> read(std::string_view xml)
    {
        total_ = xml.size();
        if (!feed(xml, true)) return nullptr;
        if (!schemaDone_) throw Exception(QStringLiteral("The rowset XML has no schema (s:Schema)"));
        return data_;
    }

    bool handedOff() const { return handedOff_; }
    const HandOff& handOff() const { return handOff_; }
    const SchemaInfo& schema() const { return schema_; }
    std::uint32_t chunkRows() const { return rowNumber_; }
    void setExpectedBytes(std::size_t bytes) { total_ = bytes; }
    // The whole text, from which the raw tags of a hand-off are taken.
    void setInput(std::string_view whole) { input_ = whole; }

private:
    // The innermost open element that matters to the reader. Elements it does not know have no
    // state and are counted by skipDepth_ instead.
    enum class State { Prolog,
                       Root,
                       Schema,
                       ElementType,
                       AttributeType,
                       Data,
                       Row,
                       Done };

    [[noreturn]] void fail()
    {
        // A message left by stop goes first, because Expat's own code would say no more than that
        // parsing was aborted.
        if (!error_.isEmpty()) throw Exception(error_);
        throw Exception(QStringLiteral("Malformed rowset XML at line %1, column %2: %3")
                            .arg(XML_GetCurrentLineNumber(parser_))
                            .arg(XML_GetCurrentColumnNumber(parser_) + 1)
                            .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)))));
    }

    // Ends the parsing from inside a callback. Expat may still deliver a callback after the stop,
    // so the first message is kept and later ones are dropped. Expat counts columns from zero,
    // hence the added one.
    void stop(const QString& message)
    {
        if (error_.isEmpty())
            error_ = QStringLiteral("%1 (line %2, column %3)")
                         .arg(message)
                         .arg(XML_GetCurrentLineNumber(parser_))
                         .arg(XML_GetCurrentColumnNumber(parser_) + 1);
        XML_StopParser(parser_, XML_FALSE);
    }

    static QString localName(const char* name)
    {
        const char* sep = std::strrchr(name, kSep);
        return QString::fromUtf8(sep ? sep + 1 : name);
    }

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** atts)
    {
        auto* r = static_cast<Reader*>(self);
        // Exceptions must not unwind through Expat's C frames, so they become a stored message
        // here, and feed raises it again once XML_Parse has returned.
        try {
            r->start(name, atts);
        } catch (const Exception& e) {
            r->stop(e.message());
        } catch (const std::exception& e) {
            r->stop(QString::fromUtf8(e.what()));
        }
    }

    static void XMLCALL onEnd(void* self, const XML_Char* name)
    {
        auto* r = static_cast<Reader*>(self);
        try {
            // The name is not needed: Expat has already checked that the end tag matches, and the
            // state tells which element closes.
            r->end();
        } catch (const Exception& e) {
            r->stop(e.message());
        } catch (const std::exception& e) {
            r->stop(QString::fromUtf8(e.what()));
        }
    }

    static void XMLCALL onText(void* self, const XML_Char* s, int len)
    {
        auto* r = static_cast<Reader*>(self);
        // Text is judged just inside rs:data and its rows, where values stand in attributes and
        // whitespace alone may separate elements. Elsewhere it is ignored.
        if (r->skipDepth_ > 0 || (r->state_ != State::Data && r->state_ != State::Row)) return;
        for (int i = 0; i < len; ++i)
            if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r') {
                r->stop(QStringLiteral("Unexpected text in the rows of the rowset XML"));
                return;
            }
    }

    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // Without a document type no entities can be declared, so values hold at most the
        // predefined entities and character references.
        static_cast<Reader*>(self)->stop(QStringLiteral("Document type declarations are not accepted in rowset XML"));
    }

    static void XMLCALL onEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Reader*>(self)->stop(QStringLiteral("Entity declarations are not accepted in rowset XML"));
    }

    static void XMLCALL onXmlDecl(void* self, const XML_Char*, const XML_Char* encoding, int)
    {
        auto* r = static_cast<Reader*>(self);
        // Decides whether the rows may be handed off. The pieces are parsed without the XML
        // declaration, so their parsers assume UTF-8, of which US-ASCII is a subset.
        r->utf8_ = !encoding || strcasecmp(encoding, "UTF-8") == 0 || strcasecmp(encoding, "US-ASCII") == 0;
    }

    // Gives the bytes of the tag whose callback is running. Expat's byte index equals an offset in
    // input_ as long as the document is fed from its first byte. Returns an empty string when the
    // range is unknown or lies outside the input, for instance when no input was set.
    std::string currentTag() const
    {
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        const int count = XML_GetCurrentByteCount(parser_);
        if (at < 0 || count <= 0 || std::size_t(at) + std::size_t(count) > input_.size()) return std::string();
        return std::string(input_.substr(std::size_t(at), std::size_t(count)));
    }

    static std::string qnameOf(const std::string& tag)
    {
        // Starts after the '<' and keeps the prefix, so "<rs:data>" gives "rs:data", the form
        // needed to write the closing tag.
        std::size_t end = 1;
        while (end < tag.size() && !std::strchr(" \t\r\n/>", tag[end]))
            ++end;
        return tag.substr(1, end - 1);
    }

    // At the start of the rows: hand them to parallel parsers when the document allows it.
    bool tryHandOff()
    {
        if (!handOffAllowed_ || !utf8_) return false;
        const std::string tag = currentTag();
        // An rs:data closed in its own tag has no rows to share out, and without the root tag the
        // pieces could not rebuild their scope. Reading then simply goes on in this parser.
        if (tag.size() < 3 || tag.compare(tag.size() - 2, 2, "/>") == 0 || rootTag_.empty()) return false;
        handOff_.rootTag = rootTag_;
        handOff_.dataTag = tag;
        handOff_.rootName = qnameOf(rootTag_);
        handOff_.dataName = qnameOf(tag);
        // For example, a tag of 9 bytes at offset 1000 makes the rows start at 1009.
        handOff_.dataStart = std::size_t(XML_GetCurrentByteIndex(parser_)) + tag.size();
        // Set before the parser is stopped, since feed looks at it as soon as XML_Parse returns.
        handedOff_ = true;
        XML_StopParser(parser_, XML_FALSE);
        return true;
    }

    void start(const char* name, const char** atts)
    {
        // Inside a skipped element only the depth is kept: an unknown element with one child
        // counts 1, 2, and its end tags bring the count back to 0, where the states take over
        // again.
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return;
        }
        switch (state_) {
        case State::Prolog:
            // The raw tag can be taken only while its own callback runs. The name of the root
            // element is not checked.
            if (handOffAllowed_) rootTag_ = currentTag();
            state_ = State::Root;
            return;
        case State::Root:
            if (name == kSchema) {
                if (schemaDone_) throw Exception(QStringLiteral("The rowset XML has a second schema"));
                state_ = State::Schema;
            } else if (name == kData) {
                // The columns are created when the schema ends, so rows before it would have
                // nowhere to go.
                if (!schemaDone_) throw Exception(QStringLiteral("The rows come before the schema in the rowset XML"));
                if (dataSeen_) throw Exception(QStringLiteral("The rowset XML has a second rs:data"));
                dataSeen_ = true;
                state_ = State::Data;
                tryHandOff();
            } else if (name == kRow) {
                throw Exception(schemaDone_ ? QStringLiteral("A row stands outside rs:data in the rowset XML")
                                            : QStringLiteral("The rows come before the schema in the rowset XML"));
            } else {
                skipDepth_ = 1;
            }
            return;
        case State::Schema:
            if (name == kElementType)
                state_ = State::ElementType;
            else
                skipDepth_ = 1;
            return;
        case State::ElementType:
            if (name == kAttributeType) {
                beginField(atts);
                state_ = State::AttributeType;
            } else {
                skipDepth_ = 1;
            }
            return;
        case State::AttributeType:
            if (name == kDatatype) readDatatype(atts);
            // Whatever stands inside an AttributeType is skipped once its attributes were looked
            // at; the state stays, so that its end tag still closes the field.
            skipDepth_ = 1;
            return;
        case State::Data:
            if (name != kRow)
                throw Exception(QStringLiteral("Unexpected element <%1> among the rows of the rowset XML").arg(localName(name)));
            // A row's values are all attributes, so the row is complete at its start tag and its
            // end tag merely returns the state to Data.
            readRow(atts);
            state_ = State::Row;
            return;
        case State::Row:
            throw Exception(QStringLiteral("A row of the rowset XML holds an element <%1>").arg(localName(name)));
        case State::Done: return;
        }
    }

    void end()
    {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return;
        }
        switch (state_) {
        case State::Row: state_ = State::Data; return;
        // Going back to Root lets further elements follow the rows; a second rs:data among them is
        // refused through dataSeen_.
        case State::Data: state_ = State::Root; return;
        case State::AttributeType:
            endField();
            state_ = State::ElementType;
            return;
        case State::ElementType: state_ = State::Schema; return;
        case State::Schema:
            endSchema();
            state_ = State::Root;
            return;
        case State::Root: state_ = State::Done; return;
        default: return;
        }
    }

    void beginField(const char** atts)
    {
        pending_ = PendingField();
        pending_.info.nullable = false; // the format marks nullable fields
        bool named = false;
        for (const char** a = atts; *a; a += 2) {
            const std::string_view key = a[0], value = a[1];
            // An attribute without a prefix belongs to no namespace, so Expat reports its name
            // without the separator.
            if (key == "name") {
                pending_.xmlName = value;
                named = true;
            } else if (key == kRsName) {
                pending_.info.name = QString::fromUtf8(value.data(), qsizetype(value.size()));
            } else if (key == kRsNullable || key == kRsMaybeNull) {
                bool f;
                if (!parseFlag(value, f)) badSchemaValue(a[0], value);
                pending_.info.nullable = f;
            } else if (key == kRsHidden) {
                bool f;
                if (!parseFlag(value, f)) badSchemaValue(a[0], value);
                pending_.info.hidden = f;
            } else {
                readTypeAttribute(key, value, a[0]);
            }
        }
        if (!named || pending_.xmlName.empty())
            throw Exception(QStringLiteral("A field of the rowset XML schema has no name"));
        // The name used in the rows serves as the field's name when rs:name is absent or empty.
        if (pending_.info.name.isEmpty())
            pending_.info.name = QString::fromUtf8(pending_.xmlName.data(), qsizetype(pending_.xmlName.size()));
    }

    void readDatatype(const char** atts)
    {
        for (const char** a = atts; *a; a += 2) {
            const std::string_view key = a[0], value = a[1];
            if (key == kRsMaybeNull) {
                bool f;
                if (!parseFlag(value, f)) badSchemaValue(a[0], value);
                // The nested element can make the field nullable but does not take back a true
                // given on the AttributeType.
                if (f) pending_.info.nullable = true;
            } else {
                readTypeAttribute(key, value, a[0]);
            }
        }
    }

    // Takes the attributes that may stand on the AttributeType itself or on its nested datatype;
    // the nested ones are read later and so win. Keys it does not know are ignored.
    void readTypeAttribute(std::string_view key, std::string_view value, const char* rawKey)
    {
        if (key == kDtType) {
            pending_.dataType = value;
        } else if (key == kRsDbType) {
            pending_.dbType = value;
        } else if (key == kDtMaxLength) {
            if (!parseSize(value, pending_.info.definedSize)) badSchemaValue(rawKey, value);
        } else if (key == kRsPrecision) {
            if (!parseSize(value, pending_.info.precision)) badSchemaValue(rawKey, value);
        } else if (key == kRsScale) {
            // Lengths and precisions are clamped when large, but a scale beyond what Decimal can
            // hold is an error.
            if (!parseSize(value, pending_.info.numericScale) || pending_.info.numericScale > Decimal::MaxScale)
                badSchemaValue(rawKey, value);
        }
    }

    [[noreturn]] void badSchemaValue(const char* key, std::string_view value)
    {
        throw Exception(QStringLiteral("The schema attribute %1 of field '%2' has the bad value '%3'")
                            .arg(localName(key), QString::fromUtf8(pending_.xmlName.data(), qsizetype(pending_.xmlName.size())),
                                 shownRowsetText(value)));
    }

    void endField()
    {
        // Both type names are final now that the nested datatype has been read.
        const auto type = rowsetxml::fieldTypeOf(pending_.dataType, pending_.dbType);
        if (!type)
            throw Exception(QStringLiteral("Unknown data type '%1' of field '%2' in the rowset XML")
                                .arg(shownRowsetText(pending_.dataType), pending_.info.name));
        pending_.info.type = *type;
        if (!isExactNumeric(*type)) pending_.info.numericScale = 0;
        // Rows refer to fields by their XML names, so these must be unique; the name shown to
        // users is not compared here.
        for (const std::string& n : xmlNames_)
            if (n == pending_.xmlName)
                throw Exception(QStringLiteral("The field '%1' is declared twice in the rowset XML").arg(pending_.info.name));
        fields_.push_back(pending_.info);
        xmlNames_.push_back(pending_.xmlName);
    }

    void endSchema()
    {
        schema_.fields = fields_;
        // The names are moved to their final place before the map takes views of them. The fields
        // are copied into schema_ first because the next step moves fields_ into the data.
        schema_.xmlNames = std::move(xmlNames_);
        for (std::size_t i = 0; i < schema_.xmlNames.size(); ++i)
            schema_.byXmlName.emplace(schema_.xmlNames[i], int(i));
        data_ = std::make_shared<Recordset::Impl>(std::move(fields_));
        schemaDone_ = true;
    }

    const SchemaInfo& rowSchema() const { return chunkSchema_ ? *chunkSchema_ : schema_; }
    std::vector<Column>& rowColumns() { return chunkColumns_ ? *chunkColumns_ : data_->columns; }

    // Room for the rows the rest of the text likely holds, judged from the first ones, so
    // that the columns grow without copies.
    void reserveRows()
    {
        // Example: with the first row at 2,000 and row 4096 at 411,600, a row takes 409,600 / 4096
        // = 100 bytes. If 10,000,000 bytes lie between the first row and the end, room is made for
        // 100,000 * 1.05 + 16 = 105,016 rows.
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        if (at <= 0 || std::size_t(at) >= total_ || rowNumber_ == 0) return;
        const double perRow = double(std::size_t(at) - firstRowAt_) / rowNumber_;
        if (perRow <= 0) return;
        const double expected = std::min(double(total_ - firstRowAt_) / perRow * 1.05 + 16,
                                         double(std::numeric_limits<std::int32_t>::max()));
        for (Column& c : rowColumns())
            c.reserve(std::size_t(expected),
                      std::size_t(std::min(double(c.textBytes()) / rowNumber_ * expected, double(std::numeric_limits<std::uint32_t>::max()))));
    }

    // Finds the column of the k-th attribute of a row, or -1 when the schema has no such name. The
    // quick tries compare names in full, so a wrong guess costs time but never gives a wrong
    // column.
    int column(std::size_t k, const char* name, int previous)
    {
        const SchemaInfo& schema = rowSchema();
        // Rows mostly list their values in field order, skipping Nulls: try the column that
        // stood at this place in the last row, then the next few after the previous value.
        if (k < lastOrder_.size()) {
            // Expat refuses a repeated attribute, so k can reach the number of columns only when a
            // row holds an unknown name; the size checks cover that case.
            const int guess = lastOrder_[k];
            if (guess >= 0 && std::strcmp(schema.xmlNames[std::size_t(guess)].c_str(), name) == 0) return guess;
        }
        const int n = int(schema.xmlNames.size());
        // After column 2 this tries columns 3 to 6; for the first value of a row, where previous
        // is -1, it tries 0 to 3.
        for (int c = previous + 1; c < n && c <= previous + 4; ++c)
            if (std::strcmp(schema.xmlNames[std::size_t(c)].c_str(), name) == 0) {
                if (k < lastOrder_.size()) lastOrder_[k] = c;
                return c;
            }
        const auto it = schema.byXmlName.find(std::string_view(name));
        if (it == schema.byXmlName.end()) return -1;
        if (k < lastOrder_.size()) lastOrder_[k] = it->second;
        return it->second;
    }

    void readRow(const char** atts)
    {
        const SchemaInfo& schema = rowSchema();
        std::vector<Column>& columns = rowColumns();
        // Runs at the first row, when the number of columns is known. Zero marks a column not yet
        // seen, which works because row numbers start at 1.
        if (seen_.size() != columns.size()) {
            seen_.assign(columns.size(), 0);
            lastOrder_.assign(columns.size(), -1);
            const XML_Index at = XML_GetCurrentByteIndex(parser_);
            firstRowAt_ = at > 0 ? std::size_t(at) : 0;
        }
        ++rowNumber_;
        // Done once, after enough rows for a fair average; shorter texts grow their columns as
        // they go.
        if (rowNumber_ == 4096) reserveRows();
        std::size_t k = 0;
        int previous = -1;
        for (const char** a = atts; *a; a += 2, ++k) {
            const int c = column(k, a[0], previous);
            previous = c;
            if (c < 0)
                throw Exception(QStringLiteral("Row %1: the attribute '%2' is not a field of the schema")
                                    .arg(rowNumber_)
                                    .arg(shownRowsetText(a[0])));
            // Stamping the row number instead of setting a flag saves clearing the array for each
            // row.
            seen_[std::size_t(c)] = rowNumber_;
            appendValue(columns[std::size_t(c)], schema.fields[std::size_t(c)], a[1]);
        }
        // Absent attributes become Nulls, which keeps all columns at the same length; without
        // this, later values would slide into earlier rows.
        for (std::size_t c = 0; c < seen_.size(); ++c)
            if (seen_[c] != rowNumber_) columns[c].appendNull();
        // A piece has no data_ of its own; its count is fetched through chunkRows and set on the
        // merged data at the end.
        if (!chunkColumns_) data_->commitRow();
    }

    void appendValue(Column& col, const FieldInfo& f, const char* text)
    {
        // Expat ends attribute values with a null byte. In a piece the row number counts from the
        // start of the piece, which does no harm since errors of pieces are not shown.
        appendWrittenValue(col, f, std::string_view(text, std::strlen(text)), rowNumber_);
    }

    XML_Parser parser_ = nullptr;
    QString error_;
    State state_ = State::Prolog;
    int skipDepth_ = 0;
    bool schemaDone_ = false;
    bool dataSeen_ = false;
    PendingField pending_;
    std::vector<FieldInfo> fields_;
    std::vector<std::string> xmlNames_;
    SchemaInfo schema_;
    // Both pointers are set together for a piece and are null for a whole document; rowSchema and
    // rowColumns choose by them.
    const SchemaInfo* chunkSchema_ = nullptr;
    std::vector<Column>* chunkColumns_ = nullptr;
    bool handOffAllowed_ = false;
    bool handedOff_ = false;
    bool utf8_ = true;
    HandOff handOff_;
    std::string rootTag_;
    // A view, so the caller's text must stay alive while the reader uses it.
    std::string_view input_;
    std::size_t total_ = 0;
    std::size_t firstRowAt_ = 0;
    // For each attribute position, the column last found there, or -1 before the first match.
    std::vector<int> lastOrder_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t rowNumber_ = 0;
    std::shared_ptr<Recordset::Impl> data_;
};

// Cuts [from, end) at tag starts into about `parts` pieces. A cut never falls inside an
// attribute value, where '<' cannot stand; one that falls inside a comment, a processing
// instruction or CDATA leaves a piece unterminated, which its parser reports.
std::vector<std::size_t> cutPoints(std::string_view xml, std::size_t from, int parts)
{
    std::vector<std::size_t> cuts {from};
    const std::size_t step = (xml.size() - from) / std::size_t(parts);
    for (int i = 1; i < parts; ++i) {
        // With 1,000 bytes, a start at 100 and 3 parts, the step is 300 and the search for '<'
        // begins at 400 and 700. When one search has already run past the next mark, the second
        // argument keeps the cuts rising, so fewer pieces may result. A cut before the separate
        // end tag of a row leaves both sides malformed, and the sequential reading takes over.
        std::size_t at = std::max(from + step * std::size_t(i), cuts.back() + 1);
        if (at >= xml.size()) break;
        const void* lt = std::memchr(xml.data() + at, '<', xml.size() - at);
        if (!lt) break;
        at = std::size_t(static_cast<const char*>(lt) - xml.data());
        if (at > cuts.back()) cuts.push_back(at);
    }
    cuts.push_back(xml.size());
    return cuts;
}

// Reads the rows of [begin, end) as if they stood in the document's scope and gives their
// count; nullopt on any error, which the sequential reading then reports exactly.
std::optional<std::uint32_t> readPiece(std::string_view xml, const HandOff& h, const SchemaInfo& schema,
                                       std::size_t begin, std::size_t end, bool last, std::vector<Column>& columns)
{
    try {
        Reader piece(schema, columns);
        // Expat's byte index in a piece also counts the two replayed tags, so they belong in the
        // total from which reserveRows estimates.
        piece.setExpectedBytes(h.rootTag.size() + h.dataTag.size() + (end - begin));
        // Replaying the opening tags declares the namespace prefixes and brings the state to Data,
        // just as if the piece followed them in the document.
        if (!piece.feed(h.rootTag, false) || !piece.feed(h.dataTag, false)) return std::nullopt;
        if (!piece.feed(xml.substr(begin, end - begin), last)) return std::nullopt;
        // The last piece already holds the document's own closing tags; the others get them added,
        // so that Expat can check each piece as a complete document.
        if (!last && !piece.feed("</" + h.dataName + "></" + h.rootName + ">", true)) return std::nullopt;
        return piece.chunkRows();
    } catch (const std::exception&) {
        // An exception leaving a worker thread would end the process, so any failure becomes an
        // empty result.
        return std::nullopt;
    }
}

// Returns null when a piece fails, the rows are too many or the merge raises, and the caller then
// reads everything again in one pass. The columns of the pieces may end up with different scales,
// which appendColumn evens out.
std::shared_ptr<Recordset::Impl> readParallel(std::string_view xml, const Reader& head, int threads, int* piecesRead)
{
    const HandOff& h = head.handOff();
    const SchemaInfo& schema = head.schema();
    const std::vector<std::size_t> cuts = cutPoints(xml, h.dataStart, threads);
    const std::size_t pieces = cuts.size() - 1;
    std::vector<std::vector<Column>> parts(pieces);
    for (auto& p : parts)
        for (const FieldInfo& f : schema.fields)
            p.emplace_back(f.type, f.type == FieldType::Currency && f.numericScale == 0 ? 4 : f.numericScale);
    std::vector<std::optional<std::uint32_t>> rows(pieces);
    {
        std::vector<std::thread> workers;
        // Each worker writes just its own element of rows and parts, both sized beforehand, and
        // shares the schema and the text for reading, so no lock is needed. The calling thread
        // takes the first piece itself.
        for (std::size_t i = 1; i < pieces; ++i)
            workers.emplace_back([&, i] { rows[i] = readPiece(xml, h, schema, cuts[i], cuts[i + 1], i + 1 == pieces, parts[i]); });
        rows[0] = readPiece(xml, h, schema, cuts[0], cuts[1], pieces == 1, parts[0]);
        for (std::thread& t : workers)
            t.join();
    }
    std::uint64_t total = 0;
    for (const auto& r : rows) {
        if (!r) return nullptr;
        total += *r;
    }
    if (total > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return nullptr;
    auto data = std::make_shared<Recordset::Impl>(schema.fields);
    try {
        // Merging column by column empties the pieces step by step, and taking the pieces in order
        // keeps the rows in document order.
        for (std::size_t c = 0; c < data->columns.size(); ++c) {
            std::size_t bytes = 0;
            for (const auto& p : parts)
                bytes += p[c].textBytes();
            data->columns[c].reserve(std::size_t(total), bytes);
            for (auto& p : parts)
                data->columns[c].appendColumn(p[c]);
            // The pieces' memory was allocated in the workers' arenas: give it back now, so
            // that the merged copy does not double the peak.
            malloc_trim(0);
        }
    } catch (const Exception&) {
        return nullptr;
    }
    // Set directly, because the values arrived as whole columns and commitRow was not called for
    // them.
    data->rows = std::uint32_t(total);
    if (piecesRead) *piecesRead = int(pieces);
    return data;
}

std::shared_ptr<Recordset::Impl> readSequential(std::string_view xml)
{
    Reader reader;
    reader.setInput(xml);
    return reader.read(xml);
}

} // namespace

std::shared_ptr<Recordset> readRowsetXml(std::string_view xml, const RowsetXmlReadOptions& options)
{
    // Set to one pass at the start; readParallel replaces it only after it has succeeded.
    if (options.piecesRead) *options.piecesRead = 1;
    // hardware_concurrency may return 0 when the number is unknown, which leads to the sequential
    // reading below.
    int threads = options.threads > 0 ? options.threads : std::min(8, int(std::thread::hardware_concurrency()));
    // Pieces of at least a megabyte, or of a quarter of the threshold when that is lower.
    const std::size_t minPiece = std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(1) << 20, options.parallelFromBytes / 4));
    threads = int(std::min<std::size_t>(std::size_t(threads), xml.size() / minPiece));
    // A byte order mark can announce UTF-16 without an encoding in the declaration, and cutting at
    // single '<' bytes would not work on such text.
    const bool utf16 = xml.size() >= 2 && ((xml[0] == '\xFF' && xml[1] == '\xFE') || (xml[0] == '\xFE' && xml[1] == '\xFF'));
    if (threads >= 2 && xml.size() >= options.parallelFromBytes && !utf16) {
        Reader head(true);
        head.setInput(xml);
        auto data = head.read(xml);
        // Without a hand-off the head reader has gone through the whole document, so its data is
        // complete and nothing is read twice.
        if (!head.handedOff()) return Recordset::adopt(data);
        if (auto rows = readParallel(xml, head, threads, options.piecesRead)) return Recordset::adopt(rows);
        // A piece failed: read again in one pass for the exact error.
    }
    return Recordset::adopt(readSequential(xml));
}

std::shared_ptr<Recordset> Recordset::fromXml(std::string_view xml)
{
    return readRowsetXml(xml, RowsetXmlReadOptions());
}

} // namespace kx
