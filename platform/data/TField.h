#pragma once

#include "platform/core/values/Variant.h"

#include <QString>

#include "kxplatform_export.h"

namespace kx {

class TDataSet;

enum class TFieldType {
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftDateTime
};

KXPLATFORM_EXPORT bool isNumericFieldType(TFieldType type); // integer, floating-point, currency or decimal

// A field definition: what the dataset's data provider says about one column. Exact decimals
// with a numeric scale above 4 are BCD fields here (ftBCD), as the ADO data layer maps them.
struct KXPLATFORM_EXPORT TFieldDef {
    QString name;
    TFieldType dataType = TFieldType::ftUnknown;
    int size = 0;
    int precision = 0;
    int numericScale = 0;
    bool hiddenCol = false; // the faHiddenCol attribute
};

// One field of a dataset: reads the dataset's active record.
class KXPLATFORM_EXPORT TField {
public:
    TField(TDataSet* dataSet, int index, const TFieldDef& def);

    TDataSet* dataSet() const { return dataSet_; }
    int index() const { return index_; }
    const QString& fieldName() const { return def_.name; }
    TFieldType dataType() const { return def_.dataType; }
    int size() const { return def_.size; }
    bool isNumeric() const { return isNumericFieldType(def_.dataType); }

    // The caption shown for the field; the field name unless set.
    QString displayLabel() const;
    void setDisplayLabel(const QString& label) { displayLabel_ = label; }
    // Number display format ("#,##0.00"), date format ("yyyy-mm-dd"); empty = plain.
    const QString& displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& format) { displayFormat_ = format; }

    Variant value() const;
    bool isNull() const;
    QString asString() const; // value().toString()
    std::int64_t asInteger() const; // Null reads as 0
    QString displayText() const; // value formatted with displayFormat

private:
    TDataSet* dataSet_;
    int index_;
    TFieldDef def_;
    QString displayLabel_;
    QString displayFormat_;
};

} // namespace kx
