/*
 * Drives the pointer through the XTest extension on its own display connection, which the pointer
 * owns and closes when it is destroyed. Window points are turned into screen points on each move,
 * so a window that has moved is still hit.
 */
#include "PointerInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
class XTestPointer : public PointerInput
{
public:
    XTestPointer(Display* d, Window w) : display(d), window(w) {}
    ~XTestPointer() override { XCloseDisplay(display); }

    void moveTo(int x, int y) override
    {
        // Where the window is now, on the screen.
        int rootX = 0, rootY = 0;
        Window child = 0;
        // Asks the server on each call where the window's point lies on the root window.
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        // A screen of -1 moves the pointer on the screen it is on now.
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
    }

    void press() override { button(True); }
    void release() override { button(False); }

private:
    void button(Bool down)
    {
        // Button 1 is the left button; down chooses between press and release.
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XFlush(display);
    }

    Display* display;
    Window window;
};
} // namespace

std::unique_ptr<PointerInput> PointerInput::create(std::uintptr_t window, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "cannot open the X display";
        return nullptr;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor))
    {
        XCloseDisplay(display);
        error = "the X server has no XTest extension";
        return nullptr;
    }
    return std::make_unique<XTestPointer>(display, static_cast<Window>(window));
}
