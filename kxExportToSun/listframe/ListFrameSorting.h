#pragma once

namespace kx {

class ListFrameNodeIdentity;
class TBaseListFrame;
class TColumnEh;

// Title-click sorting: while on, titles act as buttons and a click sorts the ADO dataset by the
// column's field, alternating the direction; the row that was current stays current.
class ListFrameSorting {
public:
    ListFrameSorting(TBaseListFrame& frame, ListFrameNodeIdentity& identity);
    ListFrameSorting(const ListFrameSorting&) = delete;
    ListFrameSorting& operator=(const ListFrameSorting&) = delete;

    bool on() const { return on_; }
    void setOn(bool on);
    void titleButtonClick(TColumnEh* column);

private:
    TBaseListFrame& frame_;
    ListFrameNodeIdentity& identity_;
    bool on_ = false;
};

} // namespace kx
