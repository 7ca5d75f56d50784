// What the shell takes over from the web view's own handling: file drops
// (raised to the page as the window's drag events) and the context menu.
#pragma once

namespace shell::gtk {

class Runtime;
class Window;

void guard_web_view(Runtime& rt, Window& window);

}  // namespace shell::gtk
