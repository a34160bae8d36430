#ifndef VESK_QT_CUSTOMSLIDER_H
#define VESK_QT_CUSTOMSLIDER_H

#include <QSlider>

class QLabel;

/** The value label's offset below the slider's middle that clears the handle. */
constexpr int SLIDER_LABEL_OFFSET = 10;
class QMouseEvent;
class QWheelEvent;

/** A fixed-size horizontal slider whose value, with its unit sign ("%" unless set), rides along above the handle. */
class CustomSlider : public QSlider
{
    Q_OBJECT

public:
    explicit CustomSlider(QWidget* parent);

    void setRangeAndValue(int minimum, int maximum, int value);
    /** Puts the label that far below the slider's middle. */
    void placeLabel(int offset);
    /** The sign after the value, for a slider whose steps are not percent. */
    void setValueSuffix(const QString& suffix);

public Q_SLOTS:
    /** Reads the slider's own value, so the argument is unused. */
    void setValueLabel(int);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QLabel* label;
    int labelTop;
    QString valueSuffix;
    int sliderWidth;
    int sliderHeight;

    int labelLeft() const;
    void refreshLabel();
};

#endif // VESK_QT_CUSTOMSLIDER_H
