/*
 * Moves the real cursor to a point of the window and sends left-button presses and releases to
 * wherever the cursor stands.
 */
#include "PointerInput.h"

#include <windows.h>

namespace
{
class SendInputPointer : public PointerInput
{
public:
    explicit SendInputPointer(HWND w) : window(w) {}

    void moveTo(int x, int y) override
    {
        POINT p{x, y};
        ClientToScreen(window, &p);
        // ClientToScreen maps the client-area point to screen coordinates before the cursor is
        // placed.
        SetCursorPos(p.x, p.y);
    }

    void press() override { button(MOUSEEVENTF_LEFTDOWN); }
    void release() override { button(MOUSEEVENTF_LEFTUP); }

private:
    // The mouse input has no movement flags, so the button acts at the cursor's current position.
    static void button(DWORD flags)
    {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        SendInput(1, &input, sizeof input);
    }

    HWND window;
};
} // namespace

std::unique_ptr<PointerInput> PointerInput::create(std::uintptr_t window, std::string& error)
{
    const auto handle = reinterpret_cast<HWND>(window);
    if (IsWindow(handle) == FALSE)
    {
        error = "no such window";
        return nullptr;
    }
    return std::make_unique<SendInputPointer>(handle);
}
