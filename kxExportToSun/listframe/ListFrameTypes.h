#pragma once

#include "platform/core/base/Event.h"
#include "platform/core/values/Variant.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <initializer_list>

#include "kxlistframe_export.h"

namespace kx {

class TDataSet;

// Supplies or reloads the frame's dataset; the handler may hand back another dataset or none.
using TRefreshEvent = Event<void(TDataSet*& aDataSet)>;
// NodeID arrives Null; the value it holds afterwards is made current by the following refresh.
// True = the list changed, refresh it.
using TAddNodeEvent = Event<bool(Variant& nodeID)>;
// True = the list changed, refresh it.
using TEditNodeEvent = Event<bool(const Variant& nodeID)>;
// canSelect arrives True; the row is refused when it comes back False.
using TCanSelectEvent = Event<void(const Variant& nodeID, bool& canSelect)>;
using TMultiSelectAction = Event<void(QObject* sender, Variant& aSelects, const QString& act)>;

enum class TVerifyMode : std::uint8_t { vmUndo = 0,
                                        vmUnVerify = 1 };

// A set of TVerifyMode in one byte: bit 0 vmUndo, bit 1 vmUnVerify.
class KXLISTFRAME_EXPORT TVerifyModes {
public:
    constexpr TVerifyModes() = default;
    constexpr TVerifyModes(TVerifyMode mode) : bits_(bitOf(mode)) {}
    constexpr TVerifyModes(std::initializer_list<TVerifyMode> modes)
    {
        for (TVerifyMode m : modes)
            bits_ |= bitOf(m);
    }

    constexpr bool contains(TVerifyMode mode) const { return (bits_ & bitOf(mode)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint8_t bits() const { return bits_; }
    constexpr bool operator==(const TVerifyModes&) const = default;

private:
    static constexpr std::uint8_t bitOf(TVerifyMode m)
    {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(m));
    }
    std::uint8_t bits_ = 0;
};

} // namespace kx
