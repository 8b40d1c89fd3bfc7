// Labels and owner-drawn faces of dialogs. A label's text is always plain text: it is drawn, never
// interpreted, so a file name that looks like markup shows as it is. Without the no-prefix style
// "&x" underlines x and makes Alt+x move the focus to the next control in tab order.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform::ui {

class StaticText : public QWidget {
public:
    StaticText(const QString& text, Qt::Alignment alignment, bool prefix, bool wordWrap, QWidget* parent);
    QString text() const { return text_; }
    void setText(const QString& text);
    bool prefix() const { return prefix_; }
    bool wordWrap() const { return wordWrap_; }
    Qt::Alignment alignment() const { return alignment_; }
    // The lines the label draws at its current width (for tests and sizing).
    QStringList displayLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_;
    bool prefix_;
    bool wordWrap_;
};

// An icon control: the icon number names a system icon (32513 to 32516) or an icon the program
// registered with registerIcon. The icon is looked up when the control is first painted: a system
// icon is searched for in the desktop's icon theme, which a window built ahead of its showing
// (a wait box behind its opening zoom) need not wait for.
class IconLabel : public QWidget {
public:
    IconLabel(int iconNumber, QWidget* parent);
    int iconNumber() const { return number_; }
    // The icon the control shows.
    const QIcon& icon() const;
    // Looks the icon up and renders it at the control's size now, ahead of the first paint.
    void prepare() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The side of the square the icon is drawn in: the control's smaller side.
    int iconSide() const;

    int number_;
    mutable std::optional<QIcon> icon_;
};

void registerIcon(int number, const QIcon& icon);
QIcon iconByNumber(int number);
// Bitmaps by number (a tool bar's strip of button images, a drag image); null when none.
void registerBitmap(int number, const QPixmap& bitmap);
QPixmap bitmapByNumber(int number);

// A button face the owner paints (the owner-drawn button style).
class OwnerDrawButton : public QWidget {
public:
    using Painter = std::function<void(QPainter& painter, const QRect& rect)>;
    OwnerDrawButton(const QString& title, QWidget* parent);
    QString text() const { return title_; }
    void setText(const QString& text) {
        title_ = text;
        update();
    }
    void setPainter(Painter painter) {
        painter_ = std::move(painter);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    Painter painter_;
};

}  // namespace platform::ui
