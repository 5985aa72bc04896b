#pragma once

// The version dialog. Each showing reads the program file's version block and, outside a
// Japanese locale, the English resource module's, and rebuilds every text from them: the product
// name, "Version " with the product version and "[PID:" with the program identifier, the
// copyright with the company name, and the comments. The file version stays hidden until a mouse
// button is released with Alt held over the dialog's own background; the next showing hides it.

#include <memory>

#include <QDialog>
#include <QIcon>

namespace Ui {
class TAboutBox;
}

namespace pondrel {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* owner = nullptr);
    ~TAboutBox() override;

    // The picture beside the texts; the main window puts the application's icon here.
    void SetProgramIcon(const QIcon& icon);

    // Fills the labels; runs at every showing.
    void FormShow();
    // Shows the file version when Alt is held, whichever button was released.
    void FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& position);

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutBox> ui;
};

} // namespace pondrel
