#include "app/channels/state_picture.h"

#include <QPainter>
#include <QRadialGradient>

namespace zevo {

TStatePicture::TStatePicture(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void TStatePicture::SetOn(bool on)
{
    if (on == FOn)
        return;
    FOn = on;
    update();
}

void TStatePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF lamp = QRectF(rect()).adjusted(3, 3, -3, -3);
    QRadialGradient glow(lamp.center() - QPointF(lamp.width() / 6, lamp.height() / 6), lamp.width() / 1.6);
    if (FOn) {
        glow.setColorAt(0, QColor(200, 255, 200));
        glow.setColorAt(1, QColor(20, 170, 40));
    } else {
        glow.setColorAt(0, QColor(200, 200, 200));
        glow.setColorAt(1, QColor(90, 90, 90));
    }
    painter.setPen(QPen(QColor(50, 50, 50), 1.5));
    painter.setBrush(glow);
    painter.drawEllipse(lamp);
}

}  // namespace zevo
