/*
 * Finds the records that can hold each column's widest text and measures just those. A single walk
 * over the dataset lets every column's Candidates note its lowest, highest and, where needed,
 * longest value; the texts are then measured in the given font. This spares formatting and
 * measuring each record's text.
 */
#include "platform/grid/GridFigureWidths.h"

#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/grid/TColumnEh.h"

#include <QFontMetrics>
#include <algorithm>

namespace kx::grid_detail {

namespace {
// The records of one column that may show its widest text.
struct Candidates {
    const TField* field = nullptr;
    bool byLength = false; // a floating-point value shown plain
    Variant lowest, highest;
    int lowestRec = -1, highestRec = -1;
    qsizetype longest = -1;
    int longestRec = -1;

    void see(int recNo)
    {
        // Reads the active record, so the caller must have made recNo active first.
        const Variant v = field->value();
        if (v.isNull())
            return;
        // A negative record number means no value seen yet, so the unset lowest is not compared.
        if (lowestRec < 0 || v.compare(lowest) < 0) {
            lowest = v;
            lowestRec = recNo;
        }
        if (highestRec < 0 || v.compare(highest) > 0) {
            highest = v;
            highestRec = recNo;
        }
        // With 0.5, 12.375 and 1000 the extremes are 0.5 and 1000, yet 12.375 has the most
        // characters.
        if (byLength) {
            const qsizetype length = v.toString().size();
            if (length > longest) {
                longest = length;
                longestRec = recNo;
            }
        }
    }
};
} // namespace

std::vector<int> widestFigureWidths(const std::vector<const TColumnEh*>& columns, const QFont& font)
{
    std::vector<int> widths(columns.size(), 0);
    const TDataSet* dataSet = nullptr;
    std::vector<Candidates> candidates(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TField* field = columns[c]->field();
        if (!field)
            continue;
        dataSet = field->dataSet();
        candidates[c].field = field;
        candidates[c].byLength = field->dataType() == TFieldType::ftFloat && field->displayFormat().isEmpty();
    }
    if (!dataSet || !dataSet->active())
        return widths;
    const int count = dataSet->recordCount();
    for (int recNo = 1; recNo <= count; ++recNo) {
        const TDataSet::ActiveRecordScope at(dataSet, recNo);
        for (Candidates& c : candidates) {
            if (c.field)
                c.see(recNo);
        }
    }
    const QFontMetrics metrics(font);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Entries still at -1 are skipped, so a column holding nothing but nulls keeps width 0.
        for (const int recNo : {candidates[c].lowestRec, candidates[c].highestRec, candidates[c].longestRec}) {
            if (recNo > 0)
                widths[c] = std::max(widths[c], metrics.horizontalAdvance(columns[c]->displayText(recNo)));
        }
    }
    return widths;
}

} // namespace kx::grid_detail
