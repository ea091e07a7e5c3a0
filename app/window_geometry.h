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

}  // namespace zevo
