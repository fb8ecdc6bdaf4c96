#pragma once

#include "kxexportwindow_export.h"

// The grid's columns over the voucher lines, in their order: the window's end of the contract
// whose other end is the back office's list of "Get_Vouchers" fields.
namespace kx {

struct KXEXPORTWINDOW_EXPORT VoucherColumn {
    const char* field;
    const char* title; // null: the field's display label is shown
    int width; // pixels for the original's font
};

inline constexpr VoucherColumn VoucherColumns[] = {
    {"kjkm", "会计科目代码", 82},
    {"kmmc", "会计科目名称", 88},
    {"kjqj", "期间", 70},
    {"bwb", "本位币", 72},
    {"jdfx", "借方/贷方", 63},
    {"wb", "外币", 49},
    {"hddm", "汇兑代码", 55},
    {"hl", "汇兑率", 52},
    {"d_make", "业务日期", 61},
    {"pzlx", "凭证类型", 59},
    {"pzbz", "凭证编制", 61},
    {"vc_digest", "描述", 191},
    {"T0", nullptr, 57},
    {"t1", "T1", 59},
    {"t2", "T2", 55},
    {"t3", "T3", 59},
    {"t4", "T4", 59},
    {"t5", "T5", 53},
    {"t6", "T6", 57},
    {"t7", "T7", 59},
    {"t8", "T8", 48},
    {"t9", "T9", 45},
};

} // namespace kx
