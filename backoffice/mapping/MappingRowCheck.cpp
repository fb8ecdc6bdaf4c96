/*
 * Checks a mapping's rows one at a time, trimming the codes in place and finding account codes
 * given twice. checkRow serves both row types through the overloads of isEmpty, key, passesLength
 * and shown. The duplicates are found with a hash table kept in three parts: codes_ holds the
 * texts end to end, ends_ where each one stops, and slots_ the item numbers by hash. take adds to
 * all three together.
 */
#include "backoffice/mapping/MappingRowCheck.h"

#include "backoffice/contract/TextRules.h"
#include "platform/core/base/Exception.h"
#include "platform/core/xml/XmlAttributeText.h"

#include <bit>
#include <functional>

namespace kx::backoffice {

namespace {

const char* const analysisNames[7] = {"T1", "T2", "T3", "T4", "T5", "T6", "T8"};

QString where(int item, const QString& what)
{
    return QStringLiteral("第%1项").arg(item) + what;
}

QString analysisField(int k)
{
    return QStringLiteral("的") + QLatin1String(analysisNames[k]);
}

// What checkLength lets pass, without its message for the values that pass, which are nearly
// all of a worksheet's hundreds of thousands: UTF-16 units and UTF-8 bytes bound the
// characters from above.
bool passesLength(const QString& text, int maxLength)
{
    return text.size() <= maxLength && xmlCanCarry(text);
}

bool passesLength(std::string_view utf8, int maxLength)
{
    // Characters are counted only when the bytes exceed the limit. With a limit of 15, six
    // three-byte characters are 18 bytes but pass with a count of 6.
    return utf8.size() <= static_cast<std::size_t>(maxLength) || characterCount(utf8) <= static_cast<std::size_t>(maxLength);
}

// A text that failed the quick test: checkLength says why, or lets it pass after all.
void requireLength(const QString& text, int maxLength, const QString& what)
{
    checkLength(text, maxLength, what);
}

void requireLength(std::string_view utf8, int maxLength, const QString& what)
{
    checkLength(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), maxLength, what);
}

bool isEmpty(const QString& text) { return text.isEmpty(); }
bool isEmpty(std::string_view utf8) { return utf8.empty(); }

// The account code as the check keeps it: UTF-8.
std::string key(const QString& code) { return code.toStdString(); }
std::string_view key(std::string_view code) { return code; }

QString shown(const QString& code) { return code; }
QString shown(std::string_view code) { return QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())); }

[[noreturn]] void givenTwice(int item, const QString& code, int first)
{
    throw Exception(QStringLiteral("第%1项的科目代码[%2]与第%3项重复").arg(item).arg(code).arg(first));
}

[[noreturn]] void emptyCode(int item)
{
    throw Exception(QStringLiteral("第%1项的科目代码为空").arg(item));
}

} // namespace

MappingRowCheck::MappingRowCheck(std::size_t expectedRows)
{
    // Twice the expected rows keeps the table at most half full without growing, and a power of
    // two lets a mask stand in for the modulo. 1000 rows give 2048 slots, 0 rows give 16.
    slots_.assign(std::max<std::size_t>(16, std::bit_ceil(expectedRows * 2)), 0);
    ends_.reserve(expectedRows);
    // Eight bytes per code is only a reservation; longer codes make the string grow.
    codes_.reserve(expectedRows * 8);
}

void MappingRowCheck::check(MappingEntry& entry)
{
    checkRow(entry);
}

void MappingRowCheck::check(MappingRowTexts& row)
{
    checkRow(row);
}

// Entries and UTF-8 rows name their codes alike.
template<typename Row>
void MappingRowCheck::checkRow(Row& row)
{
    // items_ goes up only in take, so the current item's number is one more until then.
    const int item = items_ + 1;
    row.kxCode = trimCode(row.kxCode);
    if (isEmpty(row.kxCode))
        emptyCode(item);
    if (!passesLength(row.kxCode, limits::accountCode))
        requireLength(row.kxCode, limits::accountCode, where(item, QStringLiteral("的科目代码")));
    // For an entry, key returns a temporary string. It lives until take has returned, and take
    // copies the bytes it keeps.
    if (const int first = take(key(row.kxCode)))
        givenTwice(item, shown(row.kxCode), first);
    row.sunCode = trimCode(row.sunCode);
    if (!passesLength(row.sunCode, limits::accountCode))
        requireLength(row.sunCode, limits::accountCode, where(item, QStringLiteral("的Sun科目代码")));
    for (int k = 0; k < 7; ++k) {
        row.t[k] = trimCode(row.t[k]);
        if (!passesLength(row.t[k], limits::analysisCode))
            requireLength(row.t[k], limits::analysisCode, where(item, analysisField(k)));
    }
}

int MappingRowCheck::take(std::string_view code)
{
    // Counts the code that may come in, so at least half the slots stay free and the search below
    // must end. With 16 slots the ninth code makes the table grow, since 9 * 2 is more than 16.
    if ((ends_.size() + 1) * 2 > slots_.size())
        grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view> {}(code) & mask;; i = (i + 1) & mask) {
        const std::uint32_t item = slots_[i];
        // A free slot ends the probe: the code is new. items_ and ends_ grow together, so item n
        // has its end at ends_[n - 1].
        if (item == 0) {
            codes_.append(code);
            ends_.push_back(static_cast<std::uint32_t>(codes_.size()));
            slots_[i] = static_cast<std::uint32_t>(++items_);
            return 0;
        }
        // A code begins where the one before it ends. After "1001" and "2202" ends_ is {4, 8}, so
        // item 2 covers bytes 4 to 8.
        const std::uint32_t begin = item >= 2 ? ends_[item - 2] : 0;
        if (std::string_view(codes_).substr(begin, ends_[item - 1] - begin) == code)
            return static_cast<int>(item);
    }
}

// Doubles the slots and places each item anew, as the wider mask changes where a hash lands. No
// codes are compared, because take has let in only distinct ones.
void MappingRowCheck::grow()
{
    slots_.assign(slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    std::uint32_t begin = 0;
    for (std::uint32_t item = 1; item <= ends_.size(); ++item) {
        const std::string_view code = std::string_view(codes_).substr(begin, ends_[item - 1] - begin);
        std::size_t i = std::hash<std::string_view> {}(code) & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = item;
        begin = ends_[item - 1];
    }
}

} // namespace kx::backoffice
