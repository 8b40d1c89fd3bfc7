// Small controls of the layer: the spin button, the progress bar that clamps, the tab host (a tab
// bar over a pane, where only the current page needs to exist) and the status bar of panes.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QWidget>

#include <functional>
#include <vector>

namespace platform::ui {

// Notification sink of a control: the dialog routes (control id, code) as a command.
using NotifySink = std::function<void(int code)>;

// Up and down arrows. A press on the upper half moves the position one up, on the lower half one
// down, within the range; then the control reports SpinUp or SpinDown. With arrow keys on, Up and
// Down in the buddy do the same.
class SpinButton : public QWidget {
public:
    explicit SpinButton(QWidget* parent = nullptr);
    void setRange(int lower, int upper);
    int lower() const { return lower_; }
    int upper() const { return upper_; }
    void setPosition(int position);
    int position() const { return position_; }
    void setArrowKeys(bool on) { arrowKeys_ = on; }
    // The buddy's Up and Down keys step the spin while arrow keys are on.
    void setBuddy(QWidget* buddy);
    void setNotify(NotifySink sink) { notify_ = std::move(sink); }
    // Steps as a click on one arrow does.
    void step(bool up);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
    bool arrowKeys_ = false;
    QWidget* buddy_ = nullptr;
    NotifySink notify_;
};

// A progress bar whose position is clamped into its range before it is set (Qt ignores values
// outside the range).
class ProgressBar : public QProgressBar {
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    void setPosition(int position);
};

// A tab bar over a pane. The host keeps no pages: the owner makes the current page on TabChanged
// and places it over pageRect(). Inserting tabs announces nothing (the first tab becomes current
// without a TabChanged); a change of the current tab by the user or the program does.
class TabHost : public QWidget {
public:
    explicit TabHost(QWidget* parent = nullptr);
    int addTab(const QString& title);
    int insertTab(int index, const QString& title);
    int count() const { return bar_->count(); }
    int currentIndex() const { return bar_->currentIndex(); }
    void setCurrentIndex(int index);
    QString tabText(int index) const { return bar_->tabText(index); }
    // The pane's rectangle in the host's coordinates.
    QRect pageRect() const;
    // The same rectangle in the coordinates of the host's parent (where pages are placed).
    QRect pageArea() const { return pageRect().translated(pos()); }
    // The tab control's rectangle adjustment: larger true turns a page area into the host's
    // rectangle that holds it, false a host's rectangle into its page area.
    QRect adjustRect(bool larger, const QRect& rect) const;
    // The pane widget (parent for pages).
    QWidget* pane() const { return pane_; }
    QTabBar* tabBar() const { return bar_; }
    void setNotify(NotifySink sink) { notify_ = std::move(sink); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTabBar* bar_;
    QWidget* pane_;
    NotifySink notify_;
    bool inserting_ = false;
};

// A status bar of panes (labels). Pane widths in pixels; width 0 stretches. Texts stay until they
// are set again: Qt's status tips are not shown here (see installStatusTipFilter).
class StatusBar : public QWidget {
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void setPanes(const std::vector<int>& widths);
    int paneCount() const { return static_cast<int>(panes_.size()); }
    void setPaneText(int pane, const QString& text);
    QString paneText(int pane) const;
    // A pane's rectangle in the bar's coordinates (empty for a pane that does not exist).
    QRect paneRect(int pane) const;
    int preferredHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPanes();
    std::vector<int> widths_;
    std::vector<QLabel*> panes_;
};

// Filters the status tips that Qt sends while menus are hovered (they would clear status texts).
void installStatusTipFilter(QWidget* window);

}  // namespace platform::ui
