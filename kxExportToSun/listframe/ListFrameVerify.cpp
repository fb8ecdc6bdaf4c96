/*
 * Switches a list frame's review display on and off: three grid columns, the frozen-column count
 * and the visibility of three actions. setOn does the switching from the request and the stored
 * modes, while setModes changes that set and, when it becomes empty while on, asks the frame to
 * switch off.
 */
#include "kxExportToSun/listframe/ListFrameVerify.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"

#include "kxExportToSun/services/kxPubUtils.h"
#include "platform/components/TAction.h"

namespace kx {

namespace {
const QString kStateField = QStringLiteral("L_XGBZ");
const QString kMakerField = QStringLiteral("VC_MAKER");
const QString kReviewerField = QStringLiteral("VC_FHR");
const QString kUsers = QStringLiteral("用户列表");
} // namespace

ListFrameVerify::ListFrameVerify(TBaseListFrame& frame) : frame_(frame) {}

void ListFrameVerify::setOn(bool on)
{
    // Asking for on with an empty mode set counts as off, so it returns early if already off and
    // otherwise takes the columns away.
    const bool state = on && !modes_.empty();
    if (state == on_)
        return;
    on_ = state;
    TDBGridEh* grid = frame_.DBGridEh1;
    if (state) {
        TColumnEh* change = frame_.FindGridColumn(kStateField, true);
        frame_.ApplyColumnSpec(change, QStringLiteral("Width=30;Title=状态;align=left;Index=")
                                           + (frame_.multiSelect() ? u'1' : u'0'));
        // Keys and captions pair by position: 1 shows 新增, 2 shows 修改, 3 shows 删除.
        change->keyList()->setCommaText(QStringLiteral("1,2,3"));
        change->pickList()->setCommaText(QStringLiteral("新增,修改,删除"));

        for (const auto& [field, spec] : {std::pair {kMakerField, QStringLiteral("Width=60;Title=修改人")},
                                          std::pair {kReviewerField, QStringLiteral("Width=60;Title=复核人")}}) {
            TColumnEh* column = frame_.FindGridColumn(field, true);
            frame_.ApplyColumnSpec(column, spec);
            FillDictionary(kUsers, column->keyList(), column->pickList());
        }
        // The same data columns stay frozen, with the state column in front of them.
        if (grid->frozenCols() > 0)
            grid->setFrozenCols(grid->frozenCols() + 1);
    } else {
        for (const QString& field : {kStateField, kMakerField, kReviewerField})
            delete frame_.FindGridColumn(field, false);
        // Reverses the shift made when switching on: 2 frozen columns became 3 and return to 2.
        if (grid->frozenCols() > 0)
            grid->setFrozenCols(grid->frozenCols() - 1);
    }
    frame_.acVerify->setVisible(on_);
    frame_.acUndo->setVisible(on_ && modes_.contains(TVerifyMode::vmUndo));
    frame_.acUnVerify->setVisible(on_ && modes_.contains(TVerifyMode::vmUnVerify));
}

void ListFrameVerify::setModes(TVerifyModes modes)
{
    if (modes == modes_)
        return;
    // Stored even while off, because a later setOn reads it.
    modes_ = modes;
    if (!on_)
        return;
    if (modes.empty()) {
        // Through the frame: a derived frame's accessor sees the change.
        frame_.SetVerifyEnabled(false);
        return;
    }
    // The columns don't depend on which modes are set, so going from vmUndo to vmUnVerify only
    // swaps the two actions.
    frame_.acUndo->setVisible(modes.contains(TVerifyMode::vmUndo));
    frame_.acUnVerify->setVisible(modes.contains(TVerifyMode::vmUnVerify));
}

} // namespace kx
