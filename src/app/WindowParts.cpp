/*
 * Implements two small widgets and a proxy style. The link label and the logo widget emit their
 * signal only on a left-button release inside their own rectangle. The logo is painted in fixed
 * design units that are scaled to fit the widget. The style passes every text-drawing call to
 * QProxyStyle with one extra flag.
 */
#include "app/WindowParts.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <utility>

namespace recodex {

THyperLink::THyperLink(const QString& text, QString address, QWidget* parent)
    : QLabel(text, parent), address_(std::move(address))
{
    // The caption is plain text, so any markup in it is shown as written; the stored address
    // doubles as the tooltip.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCursor(Qt::PointingHandCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(pal);
    setToolTip(address_);
}

void THyperLink::setUnderlined(bool on)
{
    // The font is copied, changed and set back, because a widget's font cannot be edited in place;
    // enterEvent turns the underline on and leaveEvent turns it off.
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void THyperLink::enterEvent(QEnterEvent* event)
{
    setUnderlined(true);
    QLabel::enterEvent(event);
}

void THyperLink::leaveEvent(QEvent* event)
{
    setUnderlined(false);
    QLabel::leaveEvent(event);
}

void THyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // If the user presses inside and releases outside the widget, nothing is emitted, which lets a
    // click be cancelled by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(address_);
    QLabel::mouseReleaseEvent(event);
}

TLogo::TLogo(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

void TLogo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void TLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fit the design box into the widget, centred, proportions kept.
    const qreal scale = std::min(width() / qreal(kDesignWidth), height() / qreal(kDesignHeight));
    // For example, a 114 by 33 widget gives scale min(2, 1) = 1, so the 57 by 33 drawing is
    // shifted 28.5 right and 0 down.
    p.translate((width() - kDesignWidth * scale) / 2, (height() - kDesignHeight * scale) / 2);
    p.scale(scale, scale);

    // A tile with a "K" cut from three strokes: the maker's mark.
    const QColor deep(0x1f, 0x4e, 0x79);
    const QColor light(0x3a, 0x8f, 0xc4);
    const QColor accent(0xf0, 0x8a, 0x24);
    QLinearGradient tileFill(0, 0, 0, 33);
    tileFill.setColorAt(0, light);
    tileFill.setColorAt(1, deep);
    p.setPen(Qt::NoPen);
    p.setBrush(tileFill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 32, 32), 6, 6);

    QPen stroke(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    p.drawLine(QPointF(10, 7.5), QPointF(10, 25.5));
    p.drawLine(QPointF(11.5, 17.5), QPointF(23, 7.5));
    stroke.setColor(accent);
    p.setPen(stroke);
    p.drawLine(QPointF(14.5, 15.5), QPointF(23.5, 25.5));

    // Beside it, three stacked disks of a database, the middle one turned
    // towards the new character set (accent colour).
    p.setPen(Qt::NoPen);
    const qreal left = 37, width = 19;
    const QColor disks[] = {deep, accent, light};
    for (int i = 0; i < 3; ++i) {
        // The disk tops fall at 4, 13 and 22, and each disk is 7 high, so the last one ends at 29,
        // inside the 33-unit design height.
        const qreal top = 4 + i * 9;
        p.setBrush(disks[i]);
        p.drawRoundedRect(QRectF(left, top, width, 7), 3.5, 3.5);
    }
}

void TTrailingBlanksStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                                        bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    // The added flag makes trailing blanks count toward the text's measured width, so an aligned
    // caption keeps them.
    QProxyStyle::drawItemText(painter, rect, flags | Qt::TextIncludeTrailingSpaces, pal, enabled, text, textRole);
}

} // namespace recodex
