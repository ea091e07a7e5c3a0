#include "app/device_icons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace zevo {

namespace {

struct TIconLook {
    const char* Text;
    QColor Fill;
};

QPixmap Paint(const TIconLook& look, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(look.Fill.darker(140));
    painter.setBrush(look.Fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
    QFont font;
    font.setBold(true);
    font.setPixelSize(size * 9 / 16);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(look.Text));
    return pixmap;
}

}  // namespace

QIcon DeviceIcon(int imageIndex)
{
    static const TIconLook looks[] = {
        {"?", QColor(128, 128, 128)},  // unknown
        {"AI", QColor(38, 102, 178)},
        {"AO", QColor(34, 139, 84)},
        {"DI", QColor(214, 128, 20)},
        {"DO", QColor(128, 60, 160)},
    };
    const int index = imageIndex >= 0 && imageIndex < 5 ? imageIndex : 0;
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(Paint(looks[index], size));
    return icon;
}

namespace {

QPixmap Blank(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap PaintPort(int size)
{
    QPixmap pixmap = Blank(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    // A nine-pin D connector: the shell narrows towards the bottom row of pins.
    QPolygonF shell({QPointF(2, 9), QPointF(30, 9), QPointF(26, 24), QPointF(6, 24)});
    painter.setPen(QPen(QColor(60, 60, 70), 1.5));
    painter.setBrush(QColor(150, 160, 175));
    painter.drawPolygon(shell);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 48));
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QPointF(7.5 + i * 4.25, 14), 1.6, 1.6);
    for (int i = 0; i < 4; ++i)
        painter.drawEllipse(QPointF(9.6 + i * 4.25, 19.5), 1.6, 1.6);
    return pixmap;
}

QPixmap PaintConnection(int size, bool on)
{
    QPixmap pixmap = Blank(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    const QColor colour = on ? QColor(34, 150, 70) : QColor(120, 120, 128);
    const double gap = on ? 0.0 : 5.0;
    painter.setPen(QPen(colour.darker(130), 1.2));
    painter.setBrush(colour);
    // Cable, plug body, pins; socket body, cable.
    painter.drawRect(QRectF(1, 14.5, 7, 3));
    painter.drawRoundedRect(QRectF(8, 9, 8 - gap / 2, 14), 2, 2);
    painter.drawRect(QRectF(16 - gap / 2, 11.5, 4, 2));
    painter.drawRect(QRectF(16 - gap / 2, 18.5, 4, 2));
    painter.drawRoundedRect(QRectF(20 + gap / 2, 9, 6, 14), 2, 2);
    painter.drawRect(QRectF(26 + gap / 2, 14.5, 6 - gap / 2, 3));
    return pixmap;
}

}  // namespace

QIcon PortIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(PaintPort(size));
    return icon;
}

QIcon ConnectionIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        icon.addPixmap(PaintConnection(size, false), QIcon::Normal, QIcon::Off);
        icon.addPixmap(PaintConnection(size, true), QIcon::Normal, QIcon::On);
    }
    return icon;
}

}  // namespace zevo
