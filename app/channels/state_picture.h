#pragma once
#include <QWidget>

namespace zevo {

// The picture of a discrete channel's state: a lit lamp for "on", a dark one for "off".
class TStatePicture final : public QWidget {
    Q_OBJECT

public:
    explicit TStatePicture(QWidget* parent = nullptr);

    bool On() const { return FOn; }
    void SetOn(bool on);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FOn = false;
};

}  // namespace zevo
