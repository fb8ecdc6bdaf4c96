#pragma once

#include "platform/core/values/Variant.h"
#include "platform/data/TField.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "kxplatform_export.h"

namespace kx {

enum class LocateOption { CaseInsensitive = 1,
                          PartialKey = 2 };
using LocateOptions = int; // OR of LocateOption values

// The data-access dataset: an ordered set of records with a current record, fields and
// notifications to the controls linked through data sources. Subclasses provide the rows.
// Reading a field of a closed dataset or at EOF raises kx::Exception.
class KXPLATFORM_EXPORT TDataSet : public QObject {
    Q_OBJECT
public:
    using TBookmark = std::int64_t;
    static constexpr TBookmark NoBookmark = -1;

    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    bool active() const { return active_; }
    void setActive(bool value);
    void open() { setActive(true); }
    void close() { setActive(false); }

    virtual int recordCount() const = 0;
    // 1-based number of the current record in the current order; -1 when there is none.
    virtual int recNo() const = 0;
    virtual void setRecNo(int value) = 0;
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const { return !active_ || recordCount() == 0; }

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    TField* field(int index) const { return fields_.at(index).get(); }
    // Case-insensitive; raises kx::Exception "Field 'x' not found" when absent.
    TField* fieldByName(QStringView name) const;
    TField* findField(QStringView name) const;
    const std::vector<TFieldDef>& fieldDefs() const { return fieldDefs_; }
    const TFieldDef* findFieldDef(QStringView name) const;

    // Moves to the first record whose key fields (names separated by ";" or ",") equal the
    // values (one Variant, or an array for several fields). A number is compared with a
    // number by value, a date with a date; otherwise as text, ignoring letter case with
    // CaseInsensitive, whole values unless PartialKey. Null matches only Null. True when
    // found; the current record stays put otherwise. Raises for an unknown field, a closed
    // dataset or a count of values that does not fit the fields.
    bool locate(const QString& keyFields, const Variant& keyValues, LocateOptions options);

    TBookmark bookmark() const;
    void gotoBookmark(TBookmark bookmark);
    virtual bool bookmarkValid(TBookmark bookmark) const;

    // Nested: notifications to linked controls are held back until the last enable, which
    // sends one data-change notification.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // While a scope lives, fields read record number recNo (1-based) without moving the
    // current record: a grid paints row r this way.
    class ActiveRecordScope {
    public:
        ActiveRecordScope(const TDataSet* dataSet, int recNo);
        ~ActiveRecordScope();
        ActiveRecordScope(const ActiveRecordScope&) = delete;
        ActiveRecordScope& operator=(const ActiveRecordScope&) = delete;

    private:
        const TDataSet* dataSet_;
        int saved_;
    };
    // The record number that fields read: the override when set, else recNo().
    int activeRecNo() const { return activeOverride_ > 0 ? activeOverride_ : recNo(); }

    // Value of a field of the active record; raises when closed or without a record.
    Variant fieldValue(int fieldIndex) const;

signals:
    // The contents or the current record changed (not sent while controls are disabled).
    void dataChanged();
    // Opened or closed; sent also while controls are disabled (the fields are rebuilt), and
    // then counts as a change for the last enableControls().
    void stateChanged();

protected:
    // Subclasses: open the data and describe it (call setFieldDefs), release it, and read values.
    virtual void doOpen() = 0;
    virtual void doClose() = 0;
    virtual Variant valueAt(int recNo, int fieldIndex) const = 0;
    virtual TBookmark bookmarkOf(int recNo) const = 0;
    virtual int recNoOf(TBookmark bookmark) const = 0; // -1 when not visible
    void setFieldDefs(std::vector<TFieldDef> defs); // rebuilds the fields
    // Subclasses call this after moving the cursor or changing contents.
    void notifyDataChanged();
    void notifyStateChanged();

    // Cursor movement behind first/next/prior/last/eof/bof. The defaults work on recNo() and
    // setRecNo(): next() past the last record and prior() before the first leave no current
    // record (eof() / bof() true) until the cursor is moved again.
    virtual void doFirst();
    virtual void doLast();
    virtual void doNext();
    virtual void doPrior();
    virtual bool doEof() const;
    virtual bool doBof() const;

private:
    bool active_ = false;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    unsigned notifySerial_ = 0; // counts notifyDataChanged calls, so a move notifies once
    int pastEndAt_ = 0; // default cursor: record number at which next() went past the end
    int beforeStartAt_ = 0; // default cursor: record number at which prior() went before the start
    mutable int activeOverride_ = 0;
    std::vector<TFieldDef> fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
};

} // namespace kx
