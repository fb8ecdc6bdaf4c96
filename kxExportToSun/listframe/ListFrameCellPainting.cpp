/*
 * Decides the colours of a data cell and paints its text or check box. cellColours looks at the
 * frame's dataset and the shared selection and hands back a font colour and a background. drawCell
 * chooses no colours: it fills and writes with the brush and font it finds on the canvas, so these
 * must be set before it runs. Neither is told a row; both work on the record the frame and the
 * column currently stand for.
 */
#include "kxExportToSun/listframe/ListFrameCellPainting.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "kxExportToSun/listframe/ListFrameSelection.h"
#include "platform/grid/PaintButtonControlEh.h"

#include "packages/kxLib/TVariantList.h"
#include "platform/core/base/Exception.h"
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
const QString kSelectField = QStringLiteral("_Select");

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

ListFrameCellPainting::ListFrameCellPainting(TBaseListFrame& frame, ListFrameSelection& selection)
    : frame_(frame), selection_(selection)
{
}

void ListFrameCellPainting::cellColours(TFont& font, QColor& background, TGridDrawState state)
{
    TDataSource* source = frame_.DBGridEh1->dataSource();
    TDataSet* ds = source ? source->dataSet() : nullptr;
    const bool open = ds && ds->active();

    bool marked = false;
    // The count is tested first, so GetNodeID is not called while nothing is selected.
    if (selection_.on()) {
        // The whole row agrees: the selection decides, not the draw state.
        marked = selection_.list()->Count() > 0 && selection_.list()->IndexOf(frame_.GetNodeID()) >= 0;
    } else {
        marked = (state & gdSelected) && open && !ds->isEmpty();
    }

    background = kNormalBack;
    // Marking wins over the even-row tint: record 3 is white and record 4 tinted, but a marked
    // record 4 gets the marked colour.
    if (marked)
        background = kMarkedBack;
    else if (open && ds->activeRecNo() % 2 == 0)
        background = kEvenBack;

    font.setColor(kNormalText);
    if (frame_.verifyEnabled() && open) {
        // A dataset without this field keeps black text. The state declared here hides the
        // draw-state parameter inside this if.
        if (const TField* state = ds->findField(u"L_XGBZ"); state && isPendingChange(*state))
            font.setColor(kChangedText);
    }
}

void ListFrameCellPainting::drawCell(TDBGridEh* grid, const QRect& rect, TColumnEh* column)
{
    TGridCanvas* canvas = grid ? grid->canvas() : nullptr;
    if (!canvas || !column)
        return;
    QRect r = rect;
    int hMargin = 2;
    // The inset and the smaller margin add up to the same distance from cell edge to text: 0 + 2
    // or 1 + 1 pixels.
    if (grid->optionsEh() & dghData3D) {
        r.adjust(1, 1, -1, -1);
        hMargin = 1;
    }
    const int vMargin = hMargin - (grid->flat() ? 1 : 0);

    // Column types not named in a case are not painted here at all.
    switch (column->getColumnType()) {
    case TColumnEhType::ctCommon:
    case TColumnEhType::ctPickList:
    case TColumnEhType::ctLookupField:
    case TColumnEhType::ctKeyPickList: {
        canvas->fillRect(r);
        const QRect tr = r.adjusted(hMargin, vMargin, -hMargin, -vMargin);
        const QString text = column->displayText();
        // A number or date that does not fit is shown as "###", never cut.
        canvas->drawText(tr, column->showsFigure() ? figureThatFits(text, canvas->font(), tr.width()) : text,
                         column->cellTextFlags());
        break;
    }
    case TColumnEhType::ctCheckboxes: {
        canvas->fillRect(r);
        const QRect box = checkBoxRect(r);
        setButtonsBitmapCache(false);
        bool refused = false;
        // Only the _Select column can refuse a row. A refused row keeps the unchecked state, and
        // the column is not asked for its parameters.
        if (selection_.on() && selection_.onCanSelect() && column->fieldName() == kSelectField)
            refused = !selection_.canSelect(frame_.GetNodeID());
        TCheckBoxState boxState = TCheckBoxState::cbUnchecked;
        if (!refused) {
            // Only the check state is read back from params, so a colour or font the column sets
            // there does not reach the box.
            TColCellParamsEh params;
            params.background = canvas->brushColor();
            params.font = canvas->font();
            column->getColCellParams(false, params);
            boxState = params.checkboxState;
        }
        PaintButtonControlEh(*canvas, box, canvas->brushColor(),
                             TDrawButtonControlStyleEh::bcsCheckboxEh, false, grid->flat(), true,
                             !refused, boxState);
        break;
    }
    }
}

QRect ListFrameCellPainting::checkBoxRect(const QRect& cell)
{
    // Start 10 and length 20 give from = 10 + 10 - 6 = 14 and an exclusive end of 27. At length 13
    // the box fills the side exactly, since 13 / 2 is 6.
    auto span = [](int start, int length, int& from, int& to) {
        if (length < 13) {
            from = start;
            to = start + length;
        } else {
            from = start + length / 2 - 6;
            to = from + 13;
        }
    };
    int left, right, top, bottom;
    span(cell.left(), cell.width(), left, right);
    span(cell.top(), cell.height(), top, bottom);
    // QRect takes its second corner as inclusive, hence the - 1: corners 14 and 26 make a width of
    // 13.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace kx
