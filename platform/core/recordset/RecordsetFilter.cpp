/*
 * Compiles a filter text such as Name LIKE 'a*' AND Size > 3 into a tree and tests single rows
 * against it. Lexer hands out tokens one at a time, and Parser builds the Nodes by recursive
 * descent, turning each literal into the form of its column. Mistakes in syntax, field names and
 * values are therefore thrown by compile, and evaluate only compares. Nodes refer to columns by
 * index and hold values chosen by field type, so a tree fits only data whose fields stay as they
 * were when it was compiled.
 */
#include "platform/core/recordset/RecordsetFilter.h"

#include "platform/core/values/AsciiCase.h"
#include "platform/core/base/Exception.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace kx {

namespace {

// Only the first six go through holds; evaluate deals with Like, IsNull and NotNull before it gets
// there.
enum class Op { Eq,
                Ne,
                Lt,
                Gt,
                Le,
                Ge,
                Like,
                IsNull,
                NotNull };
enum class LikeKind { Exact,
                      Prefix,
                      Suffix,
                      Contains,
                      Any };

// text holds the content without its quotes, '#' signs or brackets. pos counts from 0, and the
// messages add 1 to it.
struct Token {
    enum Kind { End,
                LParen,
                RParen,
                Name,
                Operator,
                Text,
                Date,
                Number,
                And,
                Or,
                Like,
                Is,
                Not,
                Null,
                True,
                False };
    Kind kind = End;
    QString text;
    qsizetype pos = 0;
};

QString describe(const Token& t)
{
    switch (t.kind) {
    case Token::End: return QStringLiteral("the end of the text");
    case Token::Text: return QStringLiteral("'%1'").arg(t.text);
    case Token::Date: return QStringLiteral("#%1#").arg(t.text);
    default: return QStringLiteral("'%1'").arg(t.text);
    }
}

// The dot belongs to a name, so a.b is one token, and so does everything above 0x7F, so Chinese
// field names need no brackets. A name cannot start with a digit unless it is bracketed, because
// next() tests for numbers first.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.' || c.unicode() > 0x7f;
}

class Lexer {
public:
    explicit Lexer(const QString& s) : s_(s) {}

    [[noreturn]] void fail(qsizetype pos, const QString& what) const
    {
        throw Exception(QStringLiteral("Syntax error in the filter '%1' at position %2: %3").arg(s_).arg(pos + 1).arg(what));
    }

    // The order of the tests matters, since isNameChar also accepts digits and dots. At the end of
    // the text pos_ stays put, so further calls keep returning End.
    Token next()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
        Token t;
        t.pos = pos_;
        if (pos_ >= s_.size()) return t;
        const QChar c = s_[pos_];
        if (c == u'(') {
            ++pos_;
            t.kind = Token::LParen;
            t.text = c;
            return t;
        }
        if (c == u')') {
            ++pos_;
            t.kind = Token::RParen;
            t.text = c;
            return t;
        }
        if (c == u'=' || c == u'<' || c == u'>') {
            t.kind = Token::Operator;
            t.text = c;
            ++pos_;
            // Joins "<=", ">=" and "<>" only. "=<" comes out as two tokens, and compileValue then
            // refuses the "<" because it is no value.
            if (pos_ < s_.size() && c != u'=' && (s_[pos_] == u'=' || (c == u'<' && s_[pos_] == u'>'))) t.text += s_[pos_++];
            return t;
        }
        if (c == u'\'' || c == u'"') {
            const QChar quote = c;
            ++pos_;
            t.kind = Token::Text;
            for (;;) {
                if (pos_ >= s_.size()) fail(t.pos, QStringLiteral("the quoted value is not closed"));
                // A doubled quote stands for one: 'it''s' gives it's. The other kind of quote
                // needs no doubling inside.
                if (s_[pos_] == quote) {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == quote) {
                        t.text += quote;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    return t;
                }
                t.text += s_[pos_++];
            }
        }
        if (c == u'#') {
            const qsizetype close = s_.indexOf(u'#', pos_ + 1);
            if (close < 0) fail(t.pos, QStringLiteral("the date value is not closed by #"));
            t.kind = Token::Date;
            t.text = s_.mid(pos_ + 1, close - pos_ - 1).trimmed();
            pos_ = close + 1;
            return t;
        }
        if (c == u'[') {
            const qsizetype close = s_.indexOf(u']', pos_ + 1);
            if (close < 0) fail(t.pos, QStringLiteral("the field name is not closed by ]"));
            // Returned before the keyword table is consulted, so [Like] names a field. Blanks
            // inside the brackets are kept as part of the name.
            t.kind = Token::Name;
            t.text = s_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return t;
        }
        if (c.isDigit() || c == u'-' || c == u'+' || (c == u'.' && pos_ + 1 < s_.size() && s_[pos_ + 1].isDigit())) {
            t.kind = Token::Number;
            t.text += c;
            ++pos_;
            while (pos_ < s_.size()) {
                const QChar d = s_[pos_];
                // A sign continues the number only straight after an e: 1e-5 is one token, 1-5 is
                // the two tokens 1 and -5. The loop merely gathers characters, so 1.2.3 is one
                // token too; compileValue judges it by the column's type.
                const bool exponentSign = (d == u'+' || d == u'-') && (t.text.endsWith(u'e') || t.text.endsWith(u'E'));
                if (!(d.isDigit() || d == u'.' || d == u'e' || d == u'E' || exponentSign)) break;
                t.text += d;
                ++pos_;
            }
            return t;
        }
        if (isNameChar(c)) {
            while (pos_ < s_.size() && isNameChar(s_[pos_]))
                t.text += s_[pos_++];
            static const struct {
                const char* word;
                Token::Kind kind;
            } words[] = {
                {"AND", Token::And}, {"OR", Token::Or}, {"LIKE", Token::Like}, {"IS", Token::Is}, {"NOT", Token::Not}, {"NULL", Token::Null}, {"TRUE", Token::True}, {"FALSE", Token::False}};
            t.kind = Token::Name;
            // The whole word is compared, so Order stays a name although it starts with OR.
            for (const auto& w : words)
                if (t.text.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0) t.kind = w.kind;
            return t;
        }
        fail(t.pos, QStringLiteral("unexpected character '%1'").arg(c));
    }

    const QString& text() const { return s_; }

private:
    // A reference, so the filter text must outlive the lexer and the parser that holds it.
    const QString& s_;
    qsizetype pos_ = 0;
};

// US-style dates as ADO criteria write them: m/d/yyyy with an optional time.
std::optional<DateTime> parseFilterDate(const QString& text)
{
    // ISO dates are tried first. Otherwise 3/4/2024 10:30 means 4 March and is rewritten as
    // 2024-03-04T10:30, so that parseIso also checks the time. More than two blank-separated
    // parts, such as a trailing PM, are refused.
    if (auto d = DateTime::parseIso(QStringView(text))) return d;
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2) return std::nullopt;
    const QStringList mdy = parts[0].split(u'/');
    if (mdy.size() != 3) return std::nullopt;
    bool okM, okD, okY;
    const int m = mdy[0].toInt(&okM), d = mdy[1].toInt(&okD), y = mdy[2].toInt(&okY);
    if (!okM || !okD || !okY) return std::nullopt;
    const QDate date(y, m, d);
    // QDate does the calendar check, which turns away 13/1/2024 and 2/30/2024.
    if (!date.isValid()) return std::nullopt;
    QString iso = date.toString(Qt::ISODate);
    if (parts.size() == 2) iso += u'T' + parts[1];
    return DateTime::parseIso(QStringView(iso));
}

} // namespace

// And and Or nodes use left and right only. A Compare node uses column and op, plus the one value
// field that matches the column's type; for LIKE these are text and like.
struct RecordFilter::Node {
    enum Kind { And,
                Or,
                Compare } kind = Compare;
    std::unique_ptr<Node> left, right;

    int column = -1;
    Op op = Op::Eq;
    // The value compared with, in the column's form.
    std::string text; // texts and LIKE patterns (ASCII lower-cased for LIKE)
    LikeKind like = LikeKind::Exact;
    Decimal number; // integral and exact columns
    double real = 0; // floating columns
    std::int64_t integer = 0; // dates (packed) and Booleans
};

namespace {

// Looks one token ahead: cur_ is the next token not yet used, and each parse method leaves it on
// the first token that is not its own. The constructor loads the first one, so it can already
// throw on a bad character.
class Parser {
public:
    Parser(const Recordset::Impl& data, const QString& text) : data_(data), lex_(text) { advance(); }

    std::unique_ptr<RecordFilter::Node> parseAll()
    {
        auto n = parseOr();
        // Catches leftovers: in "a = 1 b = 2" the tree is complete after the 1, and b is reported
        // here.
        if (cur_.kind != Token::End) lex_.fail(cur_.pos, QStringLiteral("expected AND, OR or the end, found %1").arg(describe(cur_)));
        return n;
    }

private:
    using Node = RecordFilter::Node;

    void advance() { cur_ = lex_.next(); }

    std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->left = std::move(a);
        n->right = std::move(b);
        return n;
    }

    // OR is the outer loop and AND the inner one, so AND binds tighter: a=1 OR b=2 AND c=3 becomes
    // Or(a, And(b, c)). Repeated operators nest to the left.
    std::unique_ptr<Node> parseOr()
    {
        auto n = parseAnd();
        while (cur_.kind == Token::Or) {
            advance();
            n = join(Node::Or, std::move(n), parseAnd());
        }
        return n;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto n = parsePrimary();
        while (cur_.kind == Token::And) {
            advance();
            n = join(Node::And, std::move(n), parsePrimary());
        }
        return n;
    }

    // Parses either a parenthesised expression, which adds no node of its own, or one test on a
    // field. The field must come first, so 3 = a is refused, and so is a NOT in front of a test.
    std::unique_ptr<Node> parsePrimary()
    {
        if (cur_.kind == Token::LParen) {
            const qsizetype open = cur_.pos;
            advance();
            auto n = parseOr();
            if (cur_.kind != Token::RParen)
                lex_.fail(cur_.pos, QStringLiteral("expected ')' to close the '(' at position %1, found %2").arg(open + 1).arg(describe(cur_)));
            advance();
            return n;
        }
        if (cur_.kind != Token::Name)
            lex_.fail(cur_.pos, QStringLiteral("expected a field name, found %1").arg(describe(cur_)));
        // A copy, because advance overwrites cur_ and the name is still needed for later messages.
        const Token name = cur_;
        const int column = data_.fieldIndex(name.text);
        if (column < 0)
            throw Exception(QStringLiteral("Unknown field '%1' in the filter '%2'").arg(name.text, lex_.text()));
        advance();
        auto n = std::make_unique<Node>();
        n->column = column;
        if (cur_.kind == Token::Is) {
            advance();
            bool negate = false;
            if (cur_.kind == Token::Not) {
                negate = true;
                advance();
            }
            if (cur_.kind != Token::Null) lex_.fail(cur_.pos, QStringLiteral("expected NULL after IS, found %1").arg(describe(cur_)));
            advance();
            n->op = negate ? Op::NotNull : Op::IsNull;
            return n;
        }
        if (cur_.kind == Token::Like) {
            advance();
            if (cur_.kind != Token::Text) lex_.fail(cur_.pos, QStringLiteral("expected a quoted pattern after LIKE, found %1").arg(describe(cur_)));
            compileLike(*n, cur_);
            advance();
            return n;
        }
        if (cur_.kind != Token::Operator)
            lex_.fail(cur_.pos, QStringLiteral("expected a comparison operator after '%1', found %2").arg(name.text, describe(cur_)));
        const QString op = cur_.text;
        // The lexer produces just six operator texts, so what remains for the last branch is ">=".
        n->op = op == u"=" ? Op::Eq : op == u"<>" ? Op::Ne
                                  : op == u"<"    ? Op::Lt
                                  : op == u">"    ? Op::Gt
                                  : op == u"<="   ? Op::Le
                                                  : Op::Ge;
        advance();
        // The token is passed by reference, so advance has to wait until the value has been
        // converted.
        compileValue(*n, cur_);
        advance();
        return n;
    }

    void compileLike(Node& n, const Token& pattern)
    {
        const FieldInfo& f = data_.fields[std::size_t(n.column)];
        if (f.type != FieldType::String)
            throw Exception(QStringLiteral("LIKE needs a text field; '%1' is not one (filter '%2')").arg(f.name, lex_.text()));
        QString p = pattern.text;
        auto isWild = [](QChar c) { return c == u'*' || c == u'%'; };
        const bool lead = !p.isEmpty() && isWild(p.front());
        // The leading wildcard is removed before the end is examined, so a single * counts once
        // and leaves an empty pattern, which means Any. '*ab*' becomes Contains with ab, and 'a*b'
        // is refused below.
        if (lead) p.remove(0, 1);
        const bool trail = !p.isEmpty() && isWild(p.back());
        if (trail) p.chop(1);
        for (const QChar c : p)
            if (isWild(c))
                lex_.fail(pattern.pos, QStringLiteral("a LIKE pattern may have wildcards only at its start and end"));
        n.op = Op::Like;
        // An empty pattern without wildcards falls through to Exact and matches only empty text.
        n.like = p.isEmpty() && (lead || trail) ? LikeKind::Any
                 : lead && trail                ? LikeKind::Contains
                 : lead                         ? LikeKind::Suffix
                 : trail                        ? LikeKind::Prefix
                                                : LikeKind::Exact;
        const QByteArray u = p.toUtf8();
        n.text.resize(std::size_t(u.size()));
        // Lowered once here; likeMatches lowers the bytes of the row's text while it compares.
        for (qsizetype i = 0; i < u.size(); ++i)
            n.text[std::size_t(i)] = char(ascii::lower(static_cast<unsigned char>(u[i])));
    }

    // Stores the literal in the field that evaluate reads for the same column type. The two
    // switches must stay in step: a type moved to another group in one has to move in the other.
    void compileValue(Node& n, const Token& v)
    {
        const FieldInfo& f = data_.fields[std::size_t(n.column)];
        if (v.kind == Token::Null) {
            if (n.op != Op::Eq && n.op != Op::Ne)
                lex_.fail(v.pos, QStringLiteral("NULL can only be compared with = or <>"));
            // "= NULL" and "<> NULL" become the same tests as IS NULL and IS NOT NULL.
            n.op = n.op == Op::Eq ? Op::IsNull : Op::NotNull;
            return;
        }
        if (v.kind != Token::Text && v.kind != Token::Date && v.kind != Token::Number && v.kind != Token::True
            && v.kind != Token::False)
            lex_.fail(v.pos, QStringLiteral("expected a value, found %1").arg(describe(v)));
        const QString text = v.kind == Token::True ? QStringLiteral("True") : v.kind == Token::False ? QStringLiteral("False")
                                                                                                     : v.text;
        auto bad = [&](const char* what) {
            throw Exception(QStringLiteral("The value %1 is not %2 for the field '%3' (filter '%4')")
                                .arg(describe(v), QLatin1String(what), f.name, lex_.text()));
        };
        switch (f.type) {
        case FieldType::String: n.text = text.toUtf8().toStdString(); return;
        case FieldType::Boolean:
            if (v.kind == Token::True || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                n.integer = 1;
            else if (v.kind == Token::False || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                n.integer = 0;
            else if (auto d = Decimal::parse(QStringView(text)))
                n.integer = d->unscaled() != 0;
            else
                bad("a Boolean");
            return;
        case FieldType::Single:
        case FieldType::Double: {
            const QByteArray b = text.trimmed().toLatin1();
            // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
            const char* first = b.constData() + (b.startsWith('+') ? 1 : 0);
            const auto r = std::from_chars(first, b.constData() + b.size(), n.real);
            // The conversion must use up the whole text; otherwise 1.5x would pass as 1.5.
            if (v.kind == Token::Date || r.ec != std::errc() || r.ptr != b.constData() + b.size()) bad("a number");
            return;
        }
        case FieldType::Date:
        case FieldType::DateTime:
        case FieldType::DateTimeTz: {
            auto d = parseFilterDate(text);
            // Dates need # or quotes; a bare number is refused even if its digits could be read as
            // a date.
            if (!d || (v.kind != Token::Date && v.kind != Token::Text)) bad("a date");
            n.integer = d->packed();
            return;
        }
        default: {
            // Decimal comes first to keep the digits exact, and the way through double is taken
            // only when that fails. A date token is kept out of both, or #5# would pass as the
            // number 5.
            std::optional<Decimal> d = v.kind == Token::Date ? std::nullopt : Decimal::parse(QStringView(text));
            if (!d && v.kind != Token::Date) {
                bool ok = false;
                const double x = text.toDouble(&ok);
                if (ok) d = Decimal::fromDouble(x);
            }
            if (!d) bad("a number");
            n.number = *d;
            return;
        }
        }
    }

    const Recordset::Impl& data_;
    Lexer lex_;
    Token cur_;
};

// c is the sign of the column's value compared with the filter's value, in that order: for Size >
// 3 and a row with 5 it is positive, so Gt holds.
bool holds(Op op, int c)
{
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: return false;
    }
}

bool likeMatches(LikeKind kind, std::string_view value, std::string_view lowerPattern)
{
    auto eqAt = [&](std::size_t at) {
        for (std::size_t i = 0; i < lowerPattern.size(); ++i)
            if (ascii::lower(static_cast<unsigned char>(value[at + i])) != static_cast<unsigned char>(lowerPattern[i])) return false;
        return true;
    };
    if (kind == LikeKind::Any) return true;
    // Must come before the switch: it keeps the unsigned subtraction for Suffix from wrapping
    // round and eqAt from reading past the end of value.
    if (value.size() < lowerPattern.size()) return false;
    switch (kind) {
    case LikeKind::Exact: return value.size() == lowerPattern.size() && eqAt(0);
    case LikeKind::Prefix: return eqAt(0);
    // For "Report" and the pattern port the comparison starts at 6 - 4 = 2 and matches.
    case LikeKind::Suffix: return eqAt(value.size() - lowerPattern.size());
    case LikeKind::Contains:
        for (std::size_t at = 0; at + lowerPattern.size() <= value.size(); ++at)
            if (eqAt(at)) return true;
        return false;
    default: return true;
    }
}

template<typename T>
int cmp3(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

RecordFilter::RecordFilter(const Recordset::Impl& data, std::unique_ptr<Node> root) : data_(data), root_(std::move(root)) {}
// Defined here because destroying the unique_ptr needs the complete Node, which only this source
// file has.
RecordFilter::~RecordFilter() = default;

std::unique_ptr<RecordFilter> RecordFilter::compile(const Recordset::Impl& data, const QString& criteria)
{
    // Blank criteria give a null pointer, not a filter that accepts every row, so a caller has to
    // test for it before calling matches.
    if (criteria.trimmed().isEmpty()) return nullptr;
    Parser parser(data, criteria);
    return std::unique_ptr<RecordFilter>(new RecordFilter(data, parser.parseAll()));
}

namespace {

// Walks the tree for one row. The right side is evaluated only when the left one has not settled
// the result.
bool evaluate(const Recordset::Impl& data, const RecordFilter::Node& n, std::uint32_t row)
{
    switch (n.kind) {
    case RecordFilter::Node::And: return evaluate(data, *n.left, row) && evaluate(data, *n.right, row);
    case RecordFilter::Node::Or: return evaluate(data, *n.left, row) || evaluate(data, *n.right, row);
    case RecordFilter::Node::Compare: break;
    }
    const Column& col = data.columns[std::size_t(n.column)];
    const bool null = col.isNull(row);
    if (n.op == Op::IsNull) return null;
    if (n.op == Op::NotNull) return !null;
    // A null fails every remaining comparison, "<>" included: Size <> 3 leaves out rows without a
    // Size. The two null tests therefore have to come first.
    if (null) return false;
    // Reached only for text columns, since compileLike refuses the others.
    if (n.op == Op::Like) return likeMatches(n.like, col.text(row), n.text);
    switch (col.type()) {
    case FieldType::String: return holds(n.op, ascii::compareNoCase(col.text(row), n.text));
    case FieldType::Boolean:
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::DateTimeTz: return holds(n.op, cmp3(col.integer(row), n.integer));
    case FieldType::Single:
    case FieldType::Double: return holds(n.op, cmp3(col.real(row), n.real));
    // The column gives an integer and a scale, so 1250 with scale 2 is compared as 12.50, without
    // a detour through floating point.
    default: return holds(n.op, Decimal(col.integer(row), col.scale()).compare(n.number));
    }
}

} // namespace

bool RecordFilter::matches(std::uint32_t row) const
{
    return evaluate(data_, *root_, row);
}

} // namespace kx
