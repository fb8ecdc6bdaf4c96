// The review workflow's columns: change state, maker and reviewer, and the visibility of the
// review actions. What the actions do belongs to the node actions.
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

// Turning on takes effect only while FVerifyModes is non-empty, so the modes must be set first;
// with empty modes a request for true is handled as false. A request that leaves the effective
// state as it was returns early, which keeps the frozen count from being shifted twice.
void TBaseListFrame::SetVerifyEnabled(bool on)
{
    const bool state = on && !FVerifyModes.empty();
    if (state == FVerifyEnabled)
        return;
    FVerifyEnabled = state;
    if (state) {
        TColumnEh* change = FindGridColumn(kStateField, true);
        ApplyColumnSpec(change, QStringLiteral("Width=30;Title=状态;align=left;Index=")
                                    + (multiSelect() ? u'1' : u'0'));
        // Keys and captions pair by position: 1 shows 新增, 2 shows 修改, 3 shows 删除. Both lists must
        // keep the same order and length.
        change->keyList()->setCommaText(QStringLiteral("1,2,3"));
        change->pickList()->setCommaText(QStringLiteral("新增,修改,删除"));

        for (const auto& [field, spec] : {std::pair {kMakerField, QStringLiteral("Width=60;Title=修改人")},
                                          std::pair {kReviewerField, QStringLiteral("Width=60;Title=复核人")}}) {
            TColumnEh* column = FindGridColumn(field, true);
            ApplyColumnSpec(column, spec);
            FillDictionary(kUsers, column->keyList(), column->pickList());
        }
        // The same data columns stay frozen, with the state column in front of them.
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() + 1);
    } else {
        for (const QString& field : {kStateField, kMakerField, kReviewerField})
            delete FindGridColumn(field, false);
        // Takes back the shift made on enabling: 2 frozen columns became 3 and return to 2. A
        // count of 0 is left alone both ways.
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() - 1);
    }
    acVerify->setVisible(FVerifyEnabled);
    acUndo->setVisible(FVerifyEnabled && FVerifyModes.contains(TVerifyMode::vmUndo));
    acUnVerify->setVisible(FVerifyEnabled && FVerifyModes.contains(TVerifyMode::vmUnVerify));
}

void TBaseListFrame::SetVerifyModes(TVerifyModes modes)
{
    if (modes == FVerifyModes)
        return;
    FVerifyModes = modes;
    if (!FVerifyEnabled)
        return;
    // Empty modes take the columns away too. Setting modes again later does not bring them back,
    // because FVerifyEnabled is false by then and the method returns above; SetVerifyEnabled(true)
    // is needed.
    if (modes.empty()) {
        SetVerifyEnabled(false);
        return;
    }
    acUndo->setVisible(modes.contains(TVerifyMode::vmUndo));
    acUnVerify->setVisible(modes.contains(TVerifyMode::vmUnVerify));
}

} // namespace kx
