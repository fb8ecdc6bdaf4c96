/*
 * Implements the dataset behaviour that does not depend on where the rows come from: opening and
 * closing, navigation, searching, bookmarks, field reads and notifications. Public moves check the
 * state, call a virtual do-method and then announce the change unless the move already did so. The
 * default cursor has just a record number, so two marks record that it ran past the end or before
 * the start. Field reads go to the current record, or to an override set by ActiveRecordScope.
 * While controls are disabled, data changes collect into one pending notification.
 */
#include "platform/data/TDataSet.h"

#include "platform/core/base/Exception.h"

#include <QStringList>

namespace kx {
namespace {

// Accepts both separators and drops blanks and empty parts: "A, B;;C" gives A, B and C.
QStringList splitKeyFields(const QString& keyFields)
{
    QString text = keyFields;
    text.replace(u',', u';');
    QStringList names;
    for (const QString& part : text.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// One key of a locate: the value sought and its text, prepared once for the whole scan.
struct LocateKey {
    int fieldIndex = -1;
    Variant value;
    QString text;
    bool number = false;
    bool dateTime = false;
};

// Compares by value where both sides are numbers or both are date-times, and as text otherwise.
// With a partial key, the text "10" finds the number 1001, but the number 10 does not.
bool keyMatches(const LocateKey& key, const Variant& v, Qt::CaseSensitivity cs, bool partial)
{
    // Null converts to empty text, so without this test it would equal an empty string, and as a
    // partial key it would match every record.
    if (key.value.isNull() || v.isNull())
        return key.value.isNull() && v.isNull();
    if (key.number && v.isNumber())
        return key.value == v;
    if (key.dateTime && v.type() == Variant::Type::DateTime)
        return key.value == v;
    if (v.isString()) {
        const QString& s = v.stringRef();
        return partial ? s.startsWith(key.text, cs) : s.compare(key.text, cs) == 0;
    }
    const QString s = v.toString();
    return partial ? s.startsWith(key.text, cs) : s.compare(key.text, cs) == 0;
}

} // namespace

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() = default;

void TDataSet::setActive(bool value)
{
    if (value == active_)
        return;
    if (value) {
        pastEndAt_ = 0;
        beforeStartAt_ = 0;
        // active_ is set only after doOpen returns, so an exception while opening leaves the
        // dataset closed.
        doOpen();
        active_ = true;
    } else {
        doClose();
        active_ = false;
        // This destroys the TField objects, so pointers obtained from field() or fieldByName() are
        // invalid after a close.
        fields_.clear();
        fieldDefs_.clear();
    }
    notifyStateChanged();
}

void TDataSet::first()
{
    if (!active_)
        return;
    // The move may notify by itself through setRecNo. An unchanged serial shows that it did not,
    // and then the notification is sent here, so listeners hear of a move once.
    const unsigned serial = notifySerial_;
    doFirst();
    if (serial == notifySerial_)
        notifyDataChanged();
}

void TDataSet::next()
{
    if (!active_ || eof())
        return;
    const unsigned serial = notifySerial_;
    doNext();
    if (serial == notifySerial_)
        notifyDataChanged();
}

void TDataSet::prior()
{
    if (!active_ || bof())
        return;
    const unsigned serial = notifySerial_;
    doPrior();
    if (serial == notifySerial_)
        notifyDataChanged();
}

void TDataSet::last()
{
    if (!active_)
        return;
    const unsigned serial = notifySerial_;
    doLast();
    if (serial == notifySerial_)
        notifyDataChanged();
}

bool TDataSet::eof() const
{
    // With no records, both eof() and bof() are true whatever the cursor says.
    return !active_ || recordCount() == 0 || doEof();
}

bool TDataSet::bof() const
{
    return !active_ || recordCount() == 0 || doBof();
}

void TDataSet::doFirst()
{
    // The marks are cleared before setRecNo, since that may notify and listeners could ask for
    // eof() or bof() at once.
    pastEndAt_ = 0;
    beforeStartAt_ = 0;
    if (recordCount() > 0)
        setRecNo(1);
}

void TDataSet::doLast()
{
    pastEndAt_ = 0;
    beforeStartAt_ = 0;
    if (recordCount() > 0)
        setRecNo(recordCount());
}

void TDataSet::doNext()
{
    // After prior() on record 1 the number is still 1 and only the mark is set, so next() must
    // return to record 1 and not go on to 2.
    if (doBof()) {
        // From before the start onto the first record, where the cursor still stands.
        beforeStartAt_ = 0;
        if (recNo() != 1)
            setRecNo(1);
        return;
    }
    // A mark left from an earlier position would come alive again if the cursor returned to that
    // record.
    beforeStartAt_ = 0;
    const int n = recNo();
    // On record 3 of 3 the number stays 3 and pastEndAt_ becomes 3, which makes eof() true.
    // Without a current record the mark is -1, which holds whatever recNo() returns.
    if (n >= 1 && n < recordCount())
        setRecNo(n + 1);
    else
        pastEndAt_ = n < 1 ? -1 : n;
}

void TDataSet::doPrior()
{
    // Mirror of doNext: from past the end, the first step back lands on the last record, not on
    // the one before it.
    if (doEof()) {
        pastEndAt_ = 0;
        if (recNo() != recordCount())
            setRecNo(recordCount());
        return;
    }
    pastEndAt_ = 0;
    const int n = recNo();
    if (n > 1 && n <= recordCount())
        setRecNo(n - 1);
    else
        beforeStartAt_ = n < 1 ? -1 : n;
}

bool TDataSet::doEof() const
{
    // Past the end until the cursor moves elsewhere.
    return pastEndAt_ != 0 && (pastEndAt_ == -1 || recNo() == pastEndAt_);
}

bool TDataSet::doBof() const
{
    // Tying the mark to a record number lets a direct setRecNo to another record end the state
    // without clearing it.
    return beforeStartAt_ != 0 && (beforeStartAt_ == -1 || recNo() == beforeStartAt_);
}

TField* TDataSet::fieldByName(QStringView name) const
{
    if (TField* f = findField(name))
        return f;
    throw Exception(QStringLiteral("Field '%1' not found").arg(name));
}

TField* TDataSet::findField(QStringView name) const
{
    // Should two fields share a name, the first one is found.
    for (const auto& f : fields_) {
        if (QStringView(f->fieldName()).compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

const TFieldDef* TDataSet::findFieldDef(QStringView name) const
{
    for (const TFieldDef& def : fieldDefs_) {
        if (QStringView(def.name).compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    }
    return nullptr;
}

bool TDataSet::locate(const QString& keyFields, const Variant& keyValues, LocateOptions options)
{
    if (!active_)
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
    const QStringList names = splitKeyFields(keyFields);
    if (names.isEmpty())
        throw Exception(QStringLiteral("No key fields given to locate"));

    // All keys are resolved before the scan, so an unknown field or a wrong number of values
    // raises before any record is read.
    std::vector<LocateKey> keys(static_cast<std::size_t>(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        LocateKey& key = keys[static_cast<std::size_t>(i)];
        key.fieldIndex = fieldByName(names.at(i))->index();
        // A single field takes either the bare value or an array holding just that value.
        if (names.size() == 1)
            key.value = keyValues.isArray() && keyValues.count() == 1 ? keyValues.at(0) : keyValues;
        else if (keyValues.isArray() && keyValues.count() == names.size())
            key.value = keyValues.at(i);
        else
            throw Exception(QStringLiteral("Locate needs %1 key values for '%2'")
                                .arg(names.size())
                                .arg(keyFields));
        key.number = key.value.isNumber();
        key.dateTime = key.value.type() == Variant::Type::DateTime;
        key.text = key.value.toString();
    }

    const Qt::CaseSensitivity cs =
        (options & int(LocateOption::CaseInsensitive)) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options & int(LocateOption::PartialKey);
    const int count = recordCount();
    // Rows are read by number without moving the cursor, so a failed search leaves the current
    // record, the marks and the listeners untouched.
    for (int r = 1; r <= count; ++r) {
        bool all = true;
        for (const LocateKey& key : keys) {
            if (!keyMatches(key, valueAt(r, key.fieldIndex), cs, partial)) {
                all = false;
                break;
            }
        }
        if (all) {
            // The match may be the very record a mark names: with pastEndAt_ at 3, a find on
            // record 3 would otherwise still report eof().
            pastEndAt_ = 0;
            beforeStartAt_ = 0;
            const unsigned serial = notifySerial_;
            setRecNo(r);
            if (serial == notifySerial_)
                notifyDataChanged();
            return true;
        }
    }
    return false;
}

TDataSet::TBookmark TDataSet::bookmark() const
{
    // Past the end recNo() may still give the last record's number, so the marks have to be
    // checked before it is trusted.
    if (!active_ || eof() || bof())
        return NoBookmark;
    const int n = recNo();
    return n >= 1 ? bookmarkOf(n) : NoBookmark;
}

void TDataSet::gotoBookmark(TBookmark bookmark)
{
    if (!active_)
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // An unknown bookmark raises before anything is changed, so the cursor stays where it was.
    const int n = bookmark == NoBookmark ? -1 : recNoOf(bookmark);
    if (n < 1)
        throw Exception(QStringLiteral("Record not found"));
    pastEndAt_ = 0;
    beforeStartAt_ = 0;
    const unsigned serial = notifySerial_;
    setRecNo(n);
    if (serial == notifySerial_)
        notifyDataChanged();
}

bool TDataSet::bookmarkValid(TBookmark bookmark) const
{
    return active_ && bookmark != NoBookmark && recNoOf(bookmark) >= 1;
}

void TDataSet::disableControls()
{
    ++disableCount_;
}

void TDataSet::enableControls()
{
    // An enable without a matching disable is ignored, which keeps the count from going negative.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    // The flag is cleared before the signal, because a listener may disable and enable controls
    // again and must not find the old change still pending.
    const bool change = pendingChange_;
    pendingChange_ = false;
    if (change)
        emit dataChanged();
}

TDataSet::ActiveRecordScope::ActiveRecordScope(const TDataSet* dataSet, int recNo)
    : dataSet_(dataSet), saved_(dataSet ? dataSet->activeOverride_ : 0)
{
    // Numbers below 1 mean no override. The previous override is restored on destruction, so
    // scopes can nest if they end in reverse order.
    if (dataSet_)
        dataSet_->activeOverride_ = recNo > 0 ? recNo : 0;
}

TDataSet::ActiveRecordScope::~ActiveRecordScope()
{
    if (dataSet_)
        dataSet_->activeOverride_ = saved_;
}

Variant TDataSet::fieldValue(int fieldIndex) const
{
    if (!active_)
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        throw Exception(QStringLiteral("Field index %1 out of range").arg(fieldIndex));
    // An override skips the end and start checks, so a grid can still paint its rows while the
    // cursor is past the end.
    int r = activeOverride_;
    if (r <= 0) {
        if (eof() || bof())
            throw Exception(QStringLiteral("No current record"));
        r = recNo();
    }
    // This also catches an override beyond the last record, before valueAt is asked for a row that
    // does not exist.
    if (r < 1 || r > recordCount())
        throw Exception(QStringLiteral("No current record"));
    return valueAt(r, fieldIndex);
}

void TDataSet::setFieldDefs(std::vector<TFieldDef> defs)
{
    fieldDefs_ = std::move(defs);
    fields_.clear();
    fields_.reserve(fieldDefs_.size());
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i)
        fields_.push_back(std::make_unique<TField>(this, static_cast<int>(i), fieldDefs_[i]));
}

void TDataSet::notifyDataChanged()
{
    // Counted even while controls are disabled; otherwise the public moves would take a held-back
    // notification for a missing one.
    ++notifySerial_;
    if (disableCount_ > 0)
        pendingChange_ = true;
    else
        emit dataChanged();
}

void TDataSet::notifyStateChanged()
{
    // Sent at once even while controls are disabled: the fields were rebuilt, and a control
    // must not keep reading the old ones. The contents count as changed for the last enable.
    if (disableCount_ > 0)
        pendingChange_ = true;
    emit stateChanged();
}

} // namespace kx
