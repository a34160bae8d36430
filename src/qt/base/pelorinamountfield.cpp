#include <qt/base/pelorinamountfield.h>

#include <qt/base/guiutil.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/qvaluecombobox.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace {

// A step of 0.001 coin.
constexpr CAmount DEFAULT_SINGLE_STEP = 100000;
constexpr int SPIN_BOX_MAX_WIDTH = 170;

} // namespace

AmountSpinBox::AmountSpinBox(QWidget* parent)
    : QAbstractSpinBox(parent), currentUnit(PelorinUnits::VESK), singleStep(DEFAULT_SINGLE_STEP),
      cachedMinimumSizeHint(-1, -1), assetMode(false), decimals(0)
{
    setAlignment(Qt::AlignRight);
    connect(lineEdit(), &QLineEdit::textEdited, this, &AmountSpinBox::valueChanged);
}

CAmount AmountSpinBox::maximum() const
{
    return assetMode ? PelorinUnits::maxAssetMoney() : PelorinUnits::maxMoney();
}

QString AmountSpinBox::formatted(const CAmount& amount) const
{
    return PelorinUnits::format(assetMode ? decimals : currentUnit, amount, false, PelorinUnits::separatorAlways,
                                assetMode);
}

bool AmountSpinBox::parseInRange(const QString& text, CAmount* amount) const
{
    CAmount parsed = 0;
    if (!PelorinUnits::parse(assetMode ? decimals : currentUnit, text, &parsed, assetMode)) return false;
    if (parsed < 0 || parsed > maximum()) return false;
    *amount = parsed;
    return true;
}

QValidator::State AmountSpinBox::validate(QString& text, int&) const
{
    if (text.isEmpty()) return QValidator::Intermediate;
    CAmount amount = 0;
    // Never acceptable: the toolkit then runs fixup when editing ends, which groups the digits.
    return parseInRange(text, &amount) ? QValidator::Intermediate : QValidator::Invalid;
}

void AmountSpinBox::fixup(QString& text) const
{
    CAmount amount = 0;
    if (!parseInRange(text, &amount)) return;
    text = formatted(amount);
    // The line edit only takes a fixed-up text that validates as acceptable, which none does.
    lineEdit()->setText(text);
}

CAmount AmountSpinBox::value(bool* valid) const
{
    CAmount amount = 0;
    const bool ok = parseInRange(text(), &amount);
    if (valid) *valid = ok;
    return ok ? amount : 0;
}

void AmountSpinBox::setValue(const CAmount& value)
{
    lineEdit()->setText(formatted(value));
    Q_EMIT valueChanged();
}

void AmountSpinBox::stepBy(int steps)
{
    const CAmount current = value();
    // Clamped before the sum can overflow: a step may be as large as the maximum itself.
    const CAmount limit = maximum();
    const CAmount delta = static_cast<CAmount>(steps) * singleStep;
    CAmount next = current;
    if (delta > 0) {
        next = delta > limit - current ? limit : current + delta;
    } else if (delta < 0) {
        next = -delta > current ? 0 : current + delta;
    }
    setValue(next);
}

void AmountSpinBox::setDisplayUnit(int unit)
{
    bool valid = false;
    const CAmount current = value(&valid);
    currentUnit = unit;
    if (valid) {
        setValue(current);
    } else {
        clear();
    }
}

void AmountSpinBox::setSingleStep(const CAmount& step)
{
    singleStep = step;
}

void AmountSpinBox::setAssetMode(bool assetModeIn, int decimalsIn)
{
    assetMode = assetModeIn;
    decimals = decimalsIn;
}

QSize AmountSpinBox::minimumSizeHint() const
{
    if (cachedMinimumSizeHint.isValid()) return cachedMinimumSizeHint;
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    const int h = lineEdit()->minimumSizeHint().height();
    const QString longest = assetMode ? PelorinUnits::format(0, PelorinUnits::maxAssetMoney(), false,
                                                             PelorinUnits::separatorAlways, true)
                                      : PelorinUnits::format(PelorinUnits::VESK, PelorinUnits::maxMoney(), false,
                                                             PelorinUnits::separatorAlways);
    // Two pixels for the cursor.
    const int w = fm.horizontalAdvance(longest) + 2;

    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    QSize hint(w, h);
    QSize extra(35, 6);
    // Twice, since the style's edit field depends on the size it is given.
    for (int pass = 0; pass < 2; ++pass) {
        opt.rect.setSize(hint + extra);
        extra += hint - style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this).size();
    }
    hint += extra;
    hint.setHeight(h);
    opt.rect = rect();
    cachedMinimumSizeHint = style()->sizeFromContents(QStyle::CT_SpinBox, &opt, hint, this)
                                .expandedTo(QApplication::globalStrut());
    return cachedMinimumSizeHint;
}

bool AmountSpinBox::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const QKeyEvent* keyEvent = static_cast<const QKeyEvent*>(event);
        if (keyEvent->key() == Qt::Key_Comma) {
            // The decimal point is a full stop whatever the keyboard's locale.
            QKeyEvent periodKeyEvent(event->type(), Qt::Key_Period, keyEvent->modifiers(), ".",
                                     keyEvent->isAutoRepeat(), keyEvent->count());
            return QAbstractSpinBox::event(&periodKeyEvent);
        }
    }
    return QAbstractSpinBox::event(event);
}

QAbstractSpinBox::StepEnabled AmountSpinBox::stepEnabled() const
{
    if (isReadOnly()) return StepNone;
    if (text().isEmpty()) return StepUpEnabled;
    bool valid = false;
    const CAmount current = value(&valid);
    if (!valid) return StepNone;
    StepEnabled enabled = StepNone;
    if (current > 0) enabled |= StepDownEnabled;
    if (current < maximum()) enabled |= StepUpEnabled;
    return enabled;
}

PelorinAmountField::PelorinAmountField(QWidget* parent) : QWidget(parent), amount(nullptr), unit(nullptr), assetUnitLabel(nullptr)
{
    amount = new AmountSpinBox(this);
    amount->setLocale(QLocale::c());
    amount->installEventFilter(this);
    // Never narrower than the longest amount, or the leading digits would be cut off unseen.
    amount->setMaximumWidth(std::max(SPIN_BOX_MAX_WIDTH, amount->minimumSizeHint().width()));

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addWidget(amount);
    unit = new QValueComboBox(this);
    unit->setModel(new PelorinUnits(this));
    assetUnitLabel = new QLabel(this);
    layout->addWidget(unit);
    layout->addWidget(assetUnitLabel);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);
    assetUnitLabel->hide();
    setLayout(layout);

    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(amount);

    connect(amount, &AmountSpinBox::valueChanged, this, &PelorinAmountField::valueChanged);
    connect(unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PelorinAmountField::unitChanged);

    unitChanged(unit->currentIndex());
}

CAmount PelorinAmountField::value(bool* valid) const
{
    return amount->value(valid);
}

void PelorinAmountField::setValue(const CAmount& value)
{
    amount->setValue(value);
}

bool PelorinAmountField::validate()
{
    bool valid = false;
    amount->value(&valid);
    setValid(valid);
    return valid;
}

void PelorinAmountField::setValid(bool valid)
{
    GUIUtil::setFieldValidStyle(amount, valid);
}

void PelorinAmountField::clear()
{
    amount->clear();
    unit->setCurrentIndex(0);
}

void PelorinAmountField::setEnabled(bool enabled)
{
    amount->setEnabled(enabled);
    unit->setEnabled(enabled);
}

void PelorinAmountField::setReadOnly(bool readOnly)
{
    amount->setReadOnly(readOnly);
}

void PelorinAmountField::setUnit(int newUnit)
{
    unit->setValue(newUnit);
}

void PelorinAmountField::setSingleStep(const CAmount& step)
{
    amount->setSingleStep(step);
}

QWidget* PelorinAmountField::chainTabOrder(QWidget* prev)
{
    QWidget::setTabOrder(prev, amount);
    QWidget::setTabOrder(amount, unit);
    return unit;
}

void PelorinAmountField::setAssetMode(const QString& unitName, bool assetMode, int decimals)
{
    unit->setVisible(!assetMode);
    assetUnitLabel->setText(unitName);
    assetUnitLabel->setVisible(assetMode);
    amount->setAssetMode(assetMode, decimals);
    amount->clear();
}

QString PelorinAmountField::amountText() const
{
    return amount->text().trimmed().remove(QChar(0x2009));
}

bool PelorinAmountField::eventFilter(QObject* object, QEvent* event)
{
    // Red goes as soon as the user comes back to correct the amount.
    if (object == amount && event->type() == QEvent::FocusIn) setValid(true);
    return QWidget::eventFilter(object, event);
}

void PelorinAmountField::unitChanged(int idx)
{
    unit->setToolTip(unit->itemData(idx, Qt::ToolTipRole).toString());
    const int newUnit = unit->itemData(idx, PelorinUnits::UnitRole).toInt();
    amount->setDisplayUnit(newUnit);
}
