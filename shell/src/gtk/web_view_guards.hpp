// What the shell takes over from the web view's own handling: file drops
// (raised to the page as the window's drag events), the context menu, and
// where the view may go (the application's own documents only).
#pragma once

namespace shell::gtk {

class Runtime;
class Window;

void guard_web_view(Runtime& rt, Window& window);

}  // namespace shell::gtk
