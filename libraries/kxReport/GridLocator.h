#pragma once

class QWidget;

namespace kx {
class TDBGridEh;
}

namespace kx::report {

// The first data grid in a view: the view itself, else its children depth first in their
// order; null when the view holds none.
TDBGridEh* findFirstGrid(QWidget* view);

} // namespace kx::report
