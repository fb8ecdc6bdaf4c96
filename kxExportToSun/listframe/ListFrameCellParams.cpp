// The frame's colours of a data cell: white, pale green on even record numbers, pale blue on
// marked cells, red text on records with a pending change while the review columns are on.
#include "kxExportToSun/listframe/Base_ListFrame.h"

#include "packages/kxLib/TVariantList.h"
#include "platform/core/Exception.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"

namespace kx {

namespace {
const QColor kNormalBack(255, 255, 255);
const QColor kMarkedBack(223, 232, 246);
const QColor kEvenBack(245, 255, 240);
const QColor kNormalText(0, 0, 0);
const QColor kChangedText(255, 0, 0);

// Whether a change-state value stands for a pending change. NULL reads as 0; a text that is no
// number cannot name a change and leaves the row black rather than breaking the painting.
bool isPendingChange(const TField& field)
{
    try {
        return field.asInteger() != 0;
    } catch (const Exception&) {
        return false;
    }
}
} // namespace

void TBaseListFrame::DBGridEh1GetCellParams(QObject*, TColumnEh*, TFont& font, QColor& background,
                                            TGridDrawState state)
{
    TDataSource* source = DBGridEh1->dataSource();
    TDataSet* ds = source ? source->dataSet() : nullptr;
    const bool open = ds && ds->active();

    bool marked = false;
    if (multiSelect()) {
        // The whole row agrees: the selection decides, not the draw state.
        marked = selectList()->Count() > 0 && selectList()->IndexOf(GetNodeID()) >= 0;
    } else {
        marked = (state & gdSelected) && open && !ds->isEmpty();
    }

    background = kNormalBack;
    if (marked)
        background = kMarkedBack;
    else if (open && ds->activeRecNo() % 2 == 0)
        background = kEvenBack;

    font.setColor(kNormalText);
    if (verifyEnabled() && open) {
        if (const TField* state = ds->findField(u"L_XGBZ"); state && isPendingChange(*state))
            font.setColor(kChangedText);
    }
}

} // namespace kx
