// A user's mouse, as the window system sees it: presses, drags and releases
// the left button at points of a window (X11 through the XTest extension,
// Win32 through SendInput).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PointerInput
{
public:
    // For the native window (an X11 window id or a window handle); null with
    // error set when the window system offers no way to make input.
    static std::unique_ptr<PointerInput> create(std::uintptr_t window, std::string& error);
    virtual ~PointerInput() = default;

    // Points are in the window's coordinates.
    virtual void moveTo(int x, int y) = 0;
    virtual void press() = 0;
    virtual void release() = 0;
};
