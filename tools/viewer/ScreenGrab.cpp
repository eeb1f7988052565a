/*
 * Talks to the X server through Xlib. PreparedDisplay holds one connection for as long as it
 * lives, while grab opens and closes its own connection on every call and packs the image into
 * 0xAARRGGBB pixels. The two do not depend on each other.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace screengrab
{

PreparedDisplay::PreparedDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // With only_if_exists set to False, XInternAtom creates any of these atoms that does not exist
    // yet.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE" })
        XInternAtom (display, name, False);
    const auto screen = DefaultScreen (display);
    XWarpPointer (display, 0, RootWindow (display, screen), 0, 0, 0, 0,
                  DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1);
    XSync (display, False);
    // Stored only after every step has succeeded, so a failed open leaves isOpen false and the
    // destructor closes nothing.
    connection = display;
}

PreparedDisplay::~PreparedDisplay()
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<Display*> (connection));
}

std::vector<std::uint32_t> grab (int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;

    XSync (display, False);
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height,
                             AllPlanes, ZPixmap);
    if (image != nullptr)
    {
        pixels.reserve ((size_t) width * (size_t) height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const auto pixel = XGetPixel (image, column, row);
                // Each mask isolates one channel, and the count of trailing zeros shifts it down
                // to bit 0; a red mask of 0xff0000 shifts by 16.
                const auto red = (pixel & image->red_mask) >> __builtin_ctzl (image->red_mask);
                const auto green = (pixel & image->green_mask) >> __builtin_ctzl (image->green_mask);
                const auto blue = (pixel & image->blue_mask) >> __builtin_ctzl (image->blue_mask);
                pixels.push_back (0xff000000u | (std::uint32_t) (red << 16) | (std::uint32_t) (green << 8)
                                  | (std::uint32_t) blue);
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}

} // namespace screengrab
