#pragma once
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zevo {

// Keeps a window wholly on the screen it opens on: no larger than the screen's free area and moved
// inside it, so that no part of it (its buttons, its title bar) opens below or beside the screen.
inline void FitOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // Room for the frame the window manager draws around it.
    const QMargins frame(8, 32, 8, 8);
    const QRect room = free.marginsRemoved(frame);
    if (room.width() <= 0 || room.height() <= 0) return;
    const QSize size(std::min(window.width(), room.width()), std::min(window.height(), room.height()));
    if (size != window.size()) window.resize(size);
    QPoint at = window.pos();
    at.setX(std::clamp(at.x(), room.left(), room.right() - size.width() + 1));
    at.setY(std::clamp(at.y(), room.top(), room.bottom() - size.height() + 1));
    if (at != window.pos()) window.move(at);
}

// The window a message of `window` is to stand over: the window itself once it is shown, else the
// nearest shown window it belongs to. A channel window that cannot open (its module silent) says
// so before it was ever shown; over itself the message would stand where a never-shown window
// is, in the screen's corner far from the device window the user is looking at.
inline QWidget* MessageOwner(QWidget& window)
{
    for (QWidget* owner = &window; owner; owner = owner->parentWidget())
        if (owner->isVisible()) return owner;
    return &window;
}

}  // namespace zevo
