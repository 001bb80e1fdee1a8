// Small controls of the main window that Qt has no ready form of: the
// hyperlink label, the maker's logo (drawn here with QPainter, no image file)
// and the style that keeps the trailing blanks of the step captions. They only
// draw and report clicks; what a click does belongs to MainWindow.
#pragma once

#include <QLabel>
#include <QProxyStyle>
#include <QString>
#include <QWidget>

namespace recodex {

// A label that opens its address when clicked: blue text, hand cursor,
// underlined while the mouse is over it.
class THyperLink : public QLabel {
    Q_OBJECT
public:
    THyperLink(const QString& text, QString address, QWidget* parent);
    const QString& address() const { return address_; }

signals:
    void clicked(const QString& address);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUnderlined(bool on);
    QString address_;
};

// The maker's logo, drawn to fit its rectangle with its proportions kept.
class TLogo : public QWidget {
    Q_OBJECT
public:
    explicit TLogo(QWidget* parent);
    // Proportions of the drawing (width : height).
    static constexpr int kDesignWidth = 57;
    static constexpr int kDesignHeight = 33;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Button captions keep their trailing blanks when drawn, so that the centred
// text of the step buttons sits towards the left edge as the captions intend.
class TTrailingBlanksStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

} // namespace recodex
