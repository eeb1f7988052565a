#pragma once

#include <cstdint>
#include <vector>

// Reads back what the X server shows, the way a screenshot tool does. Kept apart from the
// framework's headers because Xlib's macros clash with its names.
namespace screengrab
{

// Makes a bare server (no window manager) ready for the framework's windows while it lives:
// creates the window-manager protocol atoms the framework expects to exist, and holds a
// connection so that the server does not reset and forget them. Also moves the pointer to
// the bottom-right corner of the screen, away from any hover effect.
class PreparedDisplay
{
public:
    PreparedDisplay();
    ~PreparedDisplay();
    PreparedDisplay (const PreparedDisplay&) = delete;
    PreparedDisplay& operator= (const PreparedDisplay&) = delete;

    bool isOpen() const { return connection != nullptr; }

private:
    void* connection = nullptr;
};

// Pixels of the screen rectangle as 0xAARRGGBB, row by row; empty when the server cannot be read.
std::vector<std::uint32_t> grab (int x, int y, int width, int height);

} // namespace screengrab
