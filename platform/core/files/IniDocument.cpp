/*
 * Keeps an INI text as raw lines and works out their meaning anew whenever something is looked up.
 * Bytes from load are cut up by parse and joined again by toBytes, which save hands to
 * FileReplacement. Reads and edits share one path: findSectionHeader, sectionEnd and findKey turn
 * names into indexes into lines_, and parseLine interprets the line found. Those indexes hold only
 * until a line is inserted. setValue changes memory alone, so an edit reaches the disk only
 * through a later save.
 */
#include "platform/core/files/IniDocument.h"

#include "platform/core/base/Exception.h"
#include "platform/core/files/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {
const QByteArray kBom("\xEF\xBB\xBF");

enum class LineKind { Other,
                      Section,
                      Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name; // section or key name, trimmed
    QString value; // key value, trimmed and unquoted
    int equalsAt = -1; // byte offset of '=' in the raw line
};

bool isBlankByte(char c) { return c == ' ' || c == '\t'; }

// QString::fromUtf8 drops a leading U+FEFF; inside a line it is part of the text. Stateless,
// so that a sequence cut off at the end of the text reads as U+FFFD, as it does inside it:
// otherwise a header "[name\xDD" would name "name" in one reading and not in another.
QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

// Classifies a line by its first non-blank byte. The search runs on raw bytes, so equalsAt can be
// used to cut the raw line; bytes of a multi-byte UTF-8 character are all above 0x7F and cannot
// pass for '=' or ']'. Example: two blanks and then Name = "a b" give a Key called Name, equalsAt
// 7 and the value a b.
ParsedLine parseLine(const QByteArray& raw)
{
    ParsedLine p;
    int start = 0;
    while (start < raw.size() && isBlankByte(raw[start]))
        ++start;
    if (start == raw.size())
        return p;
    const char first = raw[start];
    if (first == ';' || first == '#')
        return p;
    if (first == '[') {
        // A header without ']' takes the rest of the line as its name; text after the first ']' is
        // ignored, so "[a] x" names "a".
        int close = raw.indexOf(']', start + 1);
        if (close < 0)
            close = static_cast<int>(raw.size());
        p.kind = LineKind::Section;
        p.name = decodeUtf8(raw.mid(start + 1, close - start - 1)).trimmed();
        return p;
    }
    // The first '=' splits the line, so a value may hold more of them: "a=b=c" is key "a" with
    // value "b=c". A line without one stays Other.
    const int eq = static_cast<int>(raw.indexOf('=', start));
    if (eq < 0)
        return p;
    p.kind = LineKind::Key;
    p.equalsAt = eq;
    p.name = decodeUtf8(raw.mid(start, eq - start)).trimmed();
    QString value = decodeUtf8(raw.mid(eq + 1)).trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one. Only
    // one pair is taken off, which is what encodeValue relies on.
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.mid(1, value.size() - 2);
    p.value = value;
    return p;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool holdsLineBreakOrNul(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

// Quotes a value that reading would otherwise change: surrounding blanks, or a pair of
// surrounding quotes that reading would take away.
QByteArray encodeValue(const QString& value)
{
    // A value "a" that has its own quotes is written as ""a"", and parseLine takes off just the
    // outer pair.
    const bool needsQuotes = value != value.trimmed() || (value.size() >= 2 && value.front() == u'"' && value.back() == u'"');
    const QByteArray bytes = value.toUtf8();
    return needsQuotes ? '"' + bytes + '"' : bytes;
}
} // namespace

IniDocument IniDocument::parse(const QByteArray& bytes)
{
    IniDocument doc;
    qsizetype pos = 0;
    if (bytes.startsWith(kBom)) {
        doc.bom_ = true;
        pos = kBom.size();
    }
    // Text that ends in a line feed yields no extra empty line, while "a\nb" yields two lines, the
    // second with an empty ending.
    while (pos < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.raw = bytes.mid(pos);
            pos = bytes.size();
        } else {
            line.raw = bytes.mid(pos, nl - pos);
            line.ending = "\n";
            pos = nl + 1;
        }
        // The '\r' belongs to the ending only when '\n' followed it. At the very end of the text
        // it stays in raw, so that toBytes gives back the same bytes.
        if (line.raw.endsWith('\r') && !line.ending.isEmpty()) {
            line.raw.chop(1);
            line.ending = "\r\n";
        }
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    QByteArray out;
    if (bom_)
        out += kBom;
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.ending;
    }
    return out;
}

namespace {
[[noreturn]] void notARegularFile(const QString& fileName)
{
    throw Exception(QString::fromUtf8("设置文件%1不是普通文件（而是设备、管道或文件夹），不能读取或写入")
                        .arg(QDir::toNativeSeparators(fileName)));
}

[[noreturn]] void unreadable(const QString& fileName, int error)
{
    throw Exception(QString::fromUtf8("无法读取设置文件%1：%2")
                        .arg(QDir::toNativeSeparators(fileName), FileReplacement::reasonOf(error)));
}
} // namespace

IniDocument IniDocument::load(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, and a link whose target is
    // missing counts as a file that does not exist yet.
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return IniDocument();
        unreadable(fileName, errno);
    }
    if (!S_ISREG(st.st_mode))
        notARegularFile(fileName);
    // Non-blocking, so that a pipe put in its place since the check cannot stall the open;
    // the descriptor is checked again.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        unreadable(fileName, errno);
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        notARegularFile(fileName);
    }
    // From here on the QFile owns the descriptor and closes it on every way out, exceptions
    // included. Until this succeeds it has to be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        unreadable(fileName, EIO);
    }
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error must be asked for; otherwise
    // a cut-off document could later be saved over the full file.
    if (file.error() != QFileDevice::NoError)
        unreadable(fileName, EIO);
    return parse(bytes);
}

void IniDocument::save(const QString& fileName) const
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw Exception(QString::fromUtf8("无法写入文件%1：无法创建文件夹%2")
                            .arg(QFileInfo(fileName).absoluteFilePath(), folder));
    FileReplacement file(fileName);
    file.write(toBytes());
    file.commit();
}

// The first header with the name wins. A later section of the same name is reached by neither
// value nor setValue.
int IniDocument::findSectionHeader(const QString& section) const
{
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        const ParsedLine p = parseLine(lines_[i].raw);
        if (p.kind == LineKind::Section && sameName(p.name, section))
            return i;
    }
    return -1;
}

// For the last section this is the number of lines, so the result serves as the exclusive end for
// findKey.
int IniDocument::sectionEnd(int headerLine) const
{
    int i = headerLine + 1;
    for (; i < static_cast<int>(lines_.size()); ++i) {
        if (parseLine(lines_[i].raw).kind == LineKind::Section)
            break;
    }
    return i;
}

int IniDocument::findKey(int begin, int end, const QString& key) const
{
    for (int i = begin; i < end; ++i) {
        const ParsedLine p = parseLine(lines_[i].raw);
        if (p.kind == LineKind::Key && sameName(p.name, key))
            return i;
    }
    return -1;
}

// A key with nothing after '=' gives an empty string; nullopt means that the section or the key is
// absent.
std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const int header = findSectionHeader(section);
    if (header < 0)
        return std::nullopt;
    const int k = findKey(header + 1, sectionEnd(header), key);
    if (k < 0)
        return std::nullopt;
    return parseLine(lines_[k].raw).value;
}

// The first line that has an ending decides for all added lines, also in a file with mixed
// endings.
QByteArray IniDocument::newLineEnding() const
{
    for (const Line& line : lines_) {
        if (!line.ending.isEmpty())
            return line.ending;
    }
    return "\n";
}

void IniDocument::appendLine(const QByteArray& raw)
{
    const QByteArray ending = newLineEnding();
    // Without this the new line would run on from the last one: "a=1" and "[b]" would become
    // "a=1[b]".
    if (!lines_.empty() && lines_.back().ending.isEmpty())
        lines_.back().ending = ending;
    lines_.push_back({raw, ending});
}

// Refuses what parseLine would read back differently: "a]b" would come back as "a", and outer
// blanks would be trimmed.
bool IniDocument::canHoldSection(const QString& section)
{
    return !section.isEmpty() && section == section.trimmed() && !section.contains(u']') && !holdsLineBreakOrNul(section);
}

// A key "a=b" set to 1 would read back as key "a" with value "b=1"; a leading '[', ';' or '#'
// would turn the line into another kind.
bool IniDocument::canHoldKey(const QString& key)
{
    return !key.isEmpty() && key == key.trimmed() && !key.contains(u'=') && !key.startsWith(u'[') && !key.startsWith(u';') && !key.startsWith(u'#') && !holdsLineBreakOrNul(key);
}

bool IniDocument::canHoldValue(const QString& value) { return !holdsLineBreakOrNul(value); }

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    if (!canHoldSection(section) || !canHoldKey(key) || !canHoldValue(value))
        return false;
    const QByteArray encoded = encodeValue(value);

    const int header = findSectionHeader(section);
    if (header < 0) {
        appendLine('[' + section.toUtf8() + ']');
        appendLine(key.toUtf8() + '=' + encoded);
        return true;
    }
    const int end = sectionEnd(header);
    const int k = findKey(header + 1, end, key);
    if (k >= 0) {
        // Keep the key as it was spelt, with its indentation.
        Line& line = lines_[k];
        const ParsedLine p = parseLine(line.raw);
        // Everything up to and including '=' stays, the rest is replaced: "Size = 3" set to 5
        // becomes "Size =5".
        line.raw = line.raw.left(p.equalsAt + 1) + encoded;
        return true;
    }
    // After the section's last non-blank line, so that blank lines before the next section
    // stay where they are.
    int at = end;
    // With the header at 0, a key at 1, blank lines at 2 and 3 and the next header at 4, at goes
    // from 4 down to 2. It never passes the header itself.
    while (at > header + 1 && lines_[at - 1].raw.trimmed().isEmpty())
        --at;
    const QByteArray ending = newLineEnding();
    if (lines_[at - 1].ending.isEmpty())
        lines_[at - 1].ending = ending;
    lines_.insert(lines_.begin() + at, Line {key.toUtf8() + '=' + encoded, ending});
    return true;
}

} // namespace kx
