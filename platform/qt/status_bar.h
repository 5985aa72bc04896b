#pragma once

// A status bar of text panels side by side, drawn sunken, without a size grip. Each panel has a
// width and an alignment; the last panel reaches to the right edge whatever its width. The bar's
// own resize runs OnResize, where the owner sets the panel widths.
//
// Each panel is a label of its own, so assistive technology reads the panels' texts (and hears
// of their changes): the bar's accessible interface has the role of a status bar and one child,
// a static text, per panel.
//
// The form file sets the two panels of the main window through the properties below.

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

class QLabel;

namespace pondrel {

class PanelStatusBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int panel0Width READ Panel0Width WRITE setPanel0Width)
    Q_PROPERTY(QString panel1Text READ Panel1Text WRITE setPanel1Text)
    Q_PROPERTY(int panel1Width READ Panel1Width WRITE setPanel1Width)
    Q_PROPERTY(bool panel1Centred READ Panel1Centred WRITE setPanel1Centred)

public:
    explicit PanelStatusBar(QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    Qt::Alignment PanelAlignment(int index) const;
    void SetPanelAlignment(int index, Qt::Alignment alignment);
    // Where a panel lies in the bar: panels follow each other from the left edge.
    QRect PanelRect(int index) const;

    std::function<void()> OnResize;

    // For the form file.
    int Panel0Width() const { return PanelWidth(0); }
    void setPanel0Width(int width) { SetPanelWidth(0, width); }
    QString Panel1Text() const { return PanelText(1); }
    void setPanel1Text(const QString& text) { SetPanelText(1, text); }
    int Panel1Width() const { return PanelWidth(1); }
    void setPanel1Width(int width) { SetPanelWidth(1, width); }
    bool Panel1Centred() const { return PanelAlignment(1) & Qt::AlignHCenter; }
    void setPanel1Centred(bool centred);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Panel {
        QLabel* label = nullptr; // a child of the bar
        int width = 50;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    // Places every panel's label by the panels' widths and the bar's size.
    void LayOut();

    std::vector<Panel> panels_;
};

} // namespace pondrel
