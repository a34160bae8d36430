#include <qt/base/customslider.h>

#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

constexpr int SLIDER_WIDTH = 455;
constexpr int SLIDER_HEIGHT = 40;
constexpr int LABEL_WIDTH = 40;
constexpr int LABEL_HEIGHT = 10;
constexpr int LABEL_FONT_PIXELS = 8;

// The handle image is the light theme's in every theme. It is drawn scaled into the handle: at its
// own size it would reach over the value label below.
const char* const SLIDER_STYLE =
    "QSlider::groove:horizontal{"
    "border:1px solid #999999;"
    "height:7px;"
    "border-radius:4px;"
    "margin-bottom:0px;"
    "padding-bottom:0px;"
    "}"
    "QSlider::handle:horizontal{"
    "width:16px;"
    "margin: -5px 0px -5px 0px;"
    "border:0px;"
    "padding:0px;"
    "image:url(':/icons/light/slider');"
    "}";

const char* const LABEL_STYLE = "QLabel{qproperty-alignment: 'AlignVCenter | AlignLeft';max-width:40px;max-height:10px}";

/** Shifts the label left by more as its text grows, so the text stays over the handle. */
int LabelShift(int value)
{
    if (value <= 9) return -5;
    if (value <= 96) return -10;
    if (value <= 98) return -18;
    if (value == 99) return -23;
    return -35;
}

} // namespace

CustomSlider::CustomSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), label(nullptr), labelTop(0), valueSuffix("%"), sliderWidth(SLIDER_WIDTH), sliderHeight(SLIDER_HEIGHT)
{
    setFixedSize(sliderWidth, sliderHeight);
    setStyleSheet(SLIDER_STYLE);
    label = new QLabel(this);
    label->setFixedSize(LABEL_WIDTH, LABEL_HEIGHT);
    label->setStyleSheet(LABEL_STYLE);
    // A text in the window's font would be cut off at the label's height.
    QFont font = label->font();
    font.setPixelSize(LABEL_FONT_PIXELS);
    label->setFont(font);
    setRangeAndValue(1, 100, 20);
    placeLabel(2);
    connect(this, &QSlider::valueChanged, this, &CustomSlider::setValueLabel);
}

void CustomSlider::setRangeAndValue(int minimumIn, int maximumIn, int valueIn)
{
    setMinimum(minimumIn);
    setMaximum(maximumIn);
    setValue(valueIn);
}

int CustomSlider::labelLeft() const
{
    const int v = value();
    const double share = static_cast<double>(width()) * v / (maximum() - minimum() + 1);
    return static_cast<int>(share) + LabelShift(v);
}

void CustomSlider::refreshLabel()
{
    label->setText(QString::number(value()) + valueSuffix);
    label->move(labelLeft(), labelTop);
}

void CustomSlider::placeLabel(int offset)
{
    labelTop = sliderHeight / 2 + offset;
    refreshLabel();
}

void CustomSlider::setValueSuffix(const QString& suffix)
{
    valueSuffix = suffix;
    refreshLabel();
}

void CustomSlider::setValueLabel(int)
{
    refreshLabel();
}

void CustomSlider::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    refreshLabel();
}

void CustomSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    refreshLabel();
}

void CustomSlider::mouseMoveEvent(QMouseEvent* event)
{
    refreshLabel();
    QSlider::mouseMoveEvent(event);
}

void CustomSlider::wheelEvent(QWheelEvent* event)
{
    QSlider::wheelEvent(event);
    refreshLabel();
}
