/*
 * A push button with a second, "selected" face built from skin attributes. SetAttribute stores the
 * selected... values; it is reached through event via ForwardAttribute or called directly.
 * SetSelected sets the flag, mirrors it into the selectedState property, repolishes and repaints.
 * When unselected, paintEvent draws the ordinary QPushButton face. When selected, PaintFace layers
 * the background colour, the image for the current Look, the fore image and centred text. A focus
 * ring goes on top in both cases.
 */
#include "graph/SButton.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include "graph/ControlAttributes.h"

namespace kavelo {

CSButtonUI::CSButtonUI(QWidget* parent) : QPushButton(parent) {
    setAttribute(Qt::WA_Hover);
    // The property is set from the start, so a style sheet selector on it matches before the first
    // SetSelected.
    setProperty("selectedState", false);
}

void CSButtonUI::SetSelected(bool selected) {
    mSelected = selected;
    // Mirrored for the style sheet ([selectedState="true"]).
    setProperty("selectedState", selected);
    Repolish(this);
    update();
}

CSButtonUI::Look CSButtonUI::CurrentLook() const {
    // A disabled button shows the Normal look even while pressed or under the mouse.
    if (!isEnabled()) return Look::Normal;
    // Pushed is tested before hot, so a pressed button under the mouse counts as Pushed.
    if (isDown()) return Look::Pushed;
    if (underMouse()) return Look::Hot;
    return Look::Normal;
}

bool CSButtonUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("selected")) {
        // SetSelected runs only when the parsed value differs, so setting the same value again
        // neither repolishes nor changes the property.
        if (ParseSkinBool(value) != mSelected) SetSelected(ParseSkinBool(value));
    } else if (name == QLatin1String("selectedimage")) {
        mImage = LoadSkinImage(value);
    } else if (name == QLatin1String("selectedhotimage")) {
        mHotImage = LoadSkinImage(value);
    } else if (name == QLatin1String("selectedpushedimage")) {
        mPushedImage = LoadSkinImage(value);
    } else if (name == QLatin1String("selectedforeimage")) {
        mForeImage = LoadSkinImage(value);
    } else if (name == QLatin1String("selectedstateimage")) {
        mStateImage = LoadSkinImage(value);
    } else if (name == QLatin1String("selectedstatecount")) {
        // A negative count becomes 0, and a count of 0 turns state-image slicing off, because
        // SelectedImage needs a count above 0.
        mStateCount = std::max(0, value.trimmed().toInt());
    } else if (name == QLatin1String("selectedbkcolor")) {
        mBkColor = ParseSkinColor(value);
    } else if (name == QLatin1String("selectedtextcolor")) {
        mTextColor = ParseSkinColor(value);
    } else if (name == QLatin1String("selectedhottextcolor")) {
        mHotTextColor = ParseSkinColor(value);
    } else if (name == QLatin1String("selectedfont")) {
        // The number is a font index that PaintFace passes to SkinFont, not a point size.
        mFont = value.trimmed().toInt();
    } else {
        // An unknown name returns false without a repaint, so the caller can tell that the
        // attribute was not handled.
        return false;
    }
    // Every handled name repaints, even when the value did not change.
    update();
    return true;
}

QPixmap CSButtonUI::SelectedImage(Look look) const {
    if (!mStateImage.isNull() && mStateCount > 0) {
        // Equal horizontal slices: 0 selected, 1 hot (and pushed), 2 pushed.
        int slice = 0;
        if (look == Look::Hot) slice = 1;
        // With two slices, pushed reuses slice 1 (hot); with three or more, pushed takes slice 2.
        if (look == Look::Pushed) slice = mStateCount > 2 ? 2 : 1;
        // With one slice, every look uses slice 0.
        slice = std::min(slice, mStateCount - 1);
        // Example: a 90-wide image with count 3 gives 30-wide slices, so hot copies columns 30 to
        // 59. Integer division drops any leftover columns at the right.
        const int w = mStateImage.width() / mStateCount;
        return mStateImage.copy(slice * w, 0, w, mStateImage.height());
    }
    // Without a state image, pushed takes its own image if it has one, then the hot image serves
    // both hot and pushed, and the plain selected image is the last fallback.
    if (look == Look::Pushed && !mPushedImage.isNull()) return mPushedImage;
    if (look != Look::Normal && !mHotImage.isNull()) return mHotImage;
    return mImage;
}

bool CSButtonUI::event(QEvent* event) {
    ForwardAttribute(this, event, [this](const QString& n, const QString& v) {
        // The selectedState property that SetSelected sets is not fed back into SetAttribute.
        if (n != QLatin1String("selectedState")) SetAttribute(n, v);
    });
    // The base handler always runs, so ordinary event handling goes on after the attribute is
    // forwarded.
    return QPushButton::event(event);
}

void CSButtonUI::paintEvent(QPaintEvent* event) {
    PaintFace(event);
    if (!hasFocus()) return;
    // The keyboard's place shows on every look, an image button's too.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFF, 0xD2, 0x3F), 2));
    p.setBrush(Qt::NoBrush);
    // The rectangle is inset by one pixel, so the 2-pixel pen stays inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

void CSButtonUI::PaintFace(QPaintEvent* event) {
    // An unselected button is painted entirely by QPushButton.
    if (!mSelected) return QPushButton::paintEvent(event);
    QPainter p(this);
    const QRect all = rect();
    // The background is filled only when a selectedbkcolor was given.
    if (mBkColor) p.fillRect(all, *mBkColor);
    const Look look = CurrentLook();
    const QPixmap image = SelectedImage(look);
    // The look's image and then the fore image are each stretched over the whole button.
    if (!image.isNull()) p.drawPixmap(all, image);
    if (!mForeImage.isNull()) p.drawPixmap(all, mForeImage);
    QColor color = palette().color(QPalette::ButtonText);
    if (mTextColor) color = *mTextColor;
    // The hot text colour applies to Pushed as well, because any look other than Normal takes it.
    if (look != Look::Normal && mHotTextColor) color = *mHotTextColor;
    p.setPen(color);
    p.setFont(SkinFont(this, mFont));
    p.drawText(all, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

}  // namespace kavelo
