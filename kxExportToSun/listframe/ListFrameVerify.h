#pragma once

#include "kxExportToSun/listframe/ListFrameTypes.h"

namespace kx {

class TBaseListFrame;

// The review workflow's columns (change state, maker, reviewer) and the visibility of the
// review actions; what the actions do belongs to the node actions.
class ListFrameVerify {
public:
    explicit ListFrameVerify(TBaseListFrame& frame);
    ListFrameVerify(const ListFrameVerify&) = delete;
    ListFrameVerify& operator=(const ListFrameVerify&) = delete;

    bool on() const { return on_; }
    // On only with at least one mode.
    void setOn(bool on);
    TVerifyModes modes() const { return modes_; }
    void setModes(TVerifyModes modes);

private:
    TBaseListFrame& frame_;
    bool on_ = false;
    TVerifyModes modes_ {TVerifyMode::vmUndo};
};

} // namespace kx
