#pragma once

namespace kx {
class TForm;
}

namespace kx::host {

// Shows the plug-in's window modelessly and runs the event loop until it is closed (or
// freed). A button's modal result has no effect on a modeless window, so commands such as
// "导入" keep the window open. The window is hidden, not freed, when this returns.
void showWindowUntilClosed(TForm& window);

} // namespace kx::host
