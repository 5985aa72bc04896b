// The dialog's form: its controls, places, fonts, tab order, languages and what assistive
// technology reads of it.

#include "app/language.h"
#include "platform/files/resource_module.h"
#include "tests/support/qt/dialog_rig.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

namespace pondrel::testing {
namespace {

// Checks the form's design values and the constructor's first state together, before any modal
// run.
TEST(Form, ControlsStandWhereTheFormPutsThem) {
    DialogRig rig;
    TZQSelectDlg& dialog = rig.Make();
    const auto* ui = dialog.ui.get();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("ZQSelectDlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("接続先の選択"));
    EXPECT_EQ(dialog.size(), QSize(336, 159));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()); // a fixed frame

    // Each row pairs a control with its exact rectangle as x, y, width, height; the loop streams
    // the object name so a failure names its control.
    const std::pair<const QWidget*, QRect> places[] = {
        {ui->OKBtn, {26, 115, 81, 27}},      {ui->CancelBtn, {127, 115, 81, 27}},
        {ui->IPadrs, {68, 12, 169, 22}},     {ui->CBList, {25, 66, 303, 22}},
        {ui->ReScanBtn, {229, 116, 81, 27}}, {ui->SEReqZone, {273, 12, 55, 22}},
    };
    for (const auto& [widget, place] : places) {
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    }
    // Labels take the size of their text at the form's place.
    const std::pair<const QLabel*, QPoint> labels[] = {
        {ui->Label1, {16, 15}},     {ui->Label2, {16, 47}},   {ui->LNoIP, {26, 94}},
        {ui->LNoTarget, {176, 94}}, {ui->LBoundIP, {68, 47}}, {ui->LZone, {243, 15}},
    };
    // Only positions are compared, because a label's size follows its text, which changes with the
    // language and font.
    for (const auto& [label, place] : labels) {
        EXPECT_EQ(label->pos(), place) << label->objectName().toStdString();
    }

    // The table holds UTF-8 byte strings, so they are converted with fromUtf8 before comparing
    // against each button's text.
    const std::pair<const QAbstractButton*, const char*> captions[] = {
        {ui->OKBtn, "OK"}, {ui->CancelBtn, "キャンセル"}, {ui->ReScanBtn, "再スキャン"}};
    for (const auto& [button, caption] : captions) {
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
    }
    EXPECT_EQ(ui->Label1->text(), QStringLiteral("IPアドレス"));
    EXPECT_EQ(ui->Label2->text(), QStringLiteral("候補"));
    EXPECT_EQ(ui->LZone->text(), QStringLiteral("Zone"));
    EXPECT_EQ(ui->LNoIP->text(), QStringLiteral("IPアドレスを指定してください"));
    EXPECT_EQ(ui->LNoTarget->text(), QStringLiteral("指定したアドレスに測定器がありません"));
    EXPECT_TRUE(ui->OKBtn->isDefault());
    EXPECT_FALSE(ui->CBList->isEditable());
    EXPECT_EQ(ui->SEReqZone->minimum(), 0);
    EXPECT_EQ(ui->SEReqZone->maximum(), 255);
    EXPECT_EQ(ui->SEReqZone->value(), 0);

    // Hidden by the constructor; no address bound.
    EXPECT_TRUE(ui->LNoIP->isHidden());
    EXPECT_TRUE(ui->LNoTarget->isHidden());
    EXPECT_TRUE(ui->LBoundIP->isHidden());
    // With no modal run yet, the chosen line, code page, bound address and target address are all
    // empty or zero.
    EXPECT_EQ(dialog.SelectedLine, QString());
    EXPECT_EQ(dialog.GetCodePage(), 0);
    EXPECT_EQ(dialog.BoundAddr, QString());
    EXPECT_EQ(dialog.GetTargetIP(), QString());
}

TEST(Form, TabOrderRunsFromTheListToTheZone) {
    DialogRig rig;
    TZQSelectDlg& dialog = rig.Make(true);
    // The dialog is shown because isVisible() is false for every child of a hidden window, and the
    // walk below keeps only visible widgets.
    dialog.show();
    const auto* ui = dialog.ui.get();
    const std::vector<QWidget*> expected{ui->CBList,    ui->IPadrs,    ui->OKBtn,
                                         ui->CancelBtn, ui->ReScanBtn, ui->SEReqZone};
    std::vector<QWidget*> order;
    QWidget* widget = ui->CBList;
    // The walk starts at the list and follows nextInFocusChain, keeping visible widgets that take
    // Tab focus; it stops on returning to the list or once 20 widgets are collected.
    do {
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisible()) {
            order.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != ui->CBList && order.size() < 20);
    // The spin box's own line edit follows it in the chain.
    std::erase_if(order, [&](QWidget* w) { return w->parentWidget() == ui->SEReqZone; });
    // The whole ordered vector is compared, so a missing widget and a swapped pair both fail.
    EXPECT_EQ(order, expected);
    dialog.hide();
}

// The address field and the list are columns of characters: whatever the system has in place of
// Courier New must be a fixed-pitch face, down to the list's popup.
TEST(Form, AddressFieldAndListAreInAFixedPitchFace) {
    DialogRig rig;
    TZQSelectDlg& dialog = rig.Make();
    const auto* ui = dialog.ui.get();
    // The casts give the braced list one element type, so the list's popup view can be checked
    // beside the two fields.
    for (const QWidget* widget :
         {static_cast<const QWidget*>(ui->IPadrs), static_cast<const QWidget*>(ui->CBList),
          static_cast<const QWidget*>(ui->CBList->view())}) {
        // QFontInfo reports the face actually matched on this system, so fixedPitch and pixelSize
        // describe the substitute, not the requested family.
        const QFontInfo face(widget->font());
        EXPECT_TRUE(face.fixedPitch())
            << widget->objectName().toStdString() << ": " << face.family().toStdString();
        EXPECT_EQ(face.pixelSize(), 11) << widget->objectName().toStdString();
    }
    // The ordinary label has the same 11-pixel size as the fields but a proportional face, so a
    // form that set the fixed face on every control fails here.
    EXPECT_EQ(QFontInfo(ui->Label1->font()).pixelSize(), 11);
    EXPECT_FALSE(QFontInfo(ui->Label1->font()).fixedPitch());
}

// Nothing that shows overlaps: every caption fits its control, and labels end before the
// control beside them.
TEST(Form, CaptionsFitTheirControls) {
    DialogRig rig;
    // The third address is the longest; in the bound-address test below the third of three is the
    // one shown as bound.
    for (const char* address : {"127.0.0.1", "10.1.2.3", "172.20.155.206"}) {
        rig.services.AddAddress(address);
    }
    TZQSelectDlg& dialog = rig.Make(true);
    const auto* ui = dialog.ui.get();
    for (const QPushButton* button : {ui->OKBtn, ui->CancelBtn, ui->ReScanBtn}) {
        // Each caption must leave 8 pixels of its button free; an 81-pixel button takes captions
        // up to 73 pixels wide.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8)
            << button->objectName().toStdString();
    }
    for (const QLabel* label : {ui->Label1, ui->Label2, ui->LBoundIP, ui->LZone}) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->objectName().toStdString();
    }
    // right() is the last pixel column inside the label, so Label1 at x 16 must end by column 67
    // because the field starts at 68.
    EXPECT_LT(ui->Label1->geometry().right(), ui->IPadrs->x());
    EXPECT_LT(ui->Label2->geometry().right(), ui->LBoundIP->x());
    EXPECT_LT(ui->LZone->geometry().right(), ui->SEReqZone->x());
    EXPECT_LT(ui->LBoundIP->geometry().right(), dialog.width());
    EXPECT_LE(ui->LBoundIP->geometry().bottom(), ui->CBList->y());
}

TEST(Form, ShownCentredOverItsOwner) {
    QWidget owner;
    owner.setGeometry(40, 30, 500, 400);
    owner.show();
    DialogRig rig;
    TZQSelectDlg& dialog = rig.Make(false, &owner);
    // The check runs inside the modal run while the dialog is on screen; a Manhattan distance of 2
    // allows for integer rounding of the centres.
    rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        EXPECT_LE((d.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(),
                  2);
    });
    // Moving the owner and running again shows the dialog is centred anew on each run, not left
    // where the first run put it.
    owner.move(300, 200);
    rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        EXPECT_LE((d.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(),
                  2);
    });
    // The owner given to Make stays the dialog's parent across both runs.
    EXPECT_EQ(dialog.parentWidget(), &owner);
}

TEST(Form, BoundAddressIsShownWithItsLabel) {
    DialogRig rig;
    for (const char* address : {"127.0.0.1", "10.1.2.3", "172.20.5.6"}) {
        rig.services.AddAddress(address);
    }
    rig.Make();
    rig.RunModal(QString(), [](TZQSelectDlg& d) {
        EXPECT_TRUE(d.ui->LBoundIP->isVisible());
        // The label reads "BoundIP = " followed by the third of the three addresses.
        EXPECT_EQ(d.ui->LBoundIP->text(), QStringLiteral("BoundIP = 172.20.5.6"));
    });
}

// --- Assistive technology -------------------------------------------------------------------

QString AccessibleText(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    // A missing interface yields a readable placeholder instead of a null dereference, so the
    // comparison fails with a visible value.
    return face != nullptr ? face->text(kind) : QStringLiteral("<none>");
}

TEST(Accessibility, EveryShownTextIsReadable) {
    DialogRig rig;
    for (const char* address : {"127.0.0.1", "10.1.2.3", "192.168.0.9"}) {
        rig.services.AddAddress(address);
    }
    // The instrument gives the list at least one line to read and choose.
    rig.AddInstrument("192.168.0.21", FamilyHardware(0x00, 0xA3), "ZQ85,1.05");
    rig.Make(true);
    rig.RunModal(QStringLiteral("10.1.2.3"), [](TZQSelectDlg& d) {
        const auto* ui = d.ui.get();
        EXPECT_EQ(AccessibleText(&d, QAccessible::Name), QStringLiteral("接続先の選択"));
        for (QWidget* widget :
             std::initializer_list<QWidget*>{ui->OKBtn, ui->CancelBtn, ui->ReScanBtn, ui->Label1,
                                             ui->Label2, ui->LZone, ui->LBoundIP}) {
            // property("text") reads buttons and labels alike through the meta-object, so one
            // comparison covers both.
            EXPECT_EQ(AccessibleText(widget, QAccessible::Name),
                      widget->property("text").toString())
                << widget->objectName().toStdString();
        }
        // The fields are named by their labels and read out their contents.
        EXPECT_EQ(AccessibleText(ui->IPadrs, QAccessible::Name), QStringLiteral("IPアドレス"));
        EXPECT_EQ(AccessibleText(ui->IPadrs, QAccessible::Value), QStringLiteral("10.1.2.3"));
        EXPECT_EQ(AccessibleText(ui->CBList, QAccessible::Name), QStringLiteral("候補"));
        EXPECT_EQ(AccessibleText(ui->SEReqZone, QAccessible::Name), QStringLiteral("Zone"));
        EXPECT_EQ(AccessibleText(ui->SEReqZone, QAccessible::Value), QStringLiteral("0"));
        // The lines of the list, and the chosen one.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ui->CBList);
        ASSERT_NE(list, nullptr);
        QStringList lines;
        // The lines are grandchildren of the list's interface, so the walk goes two levels down
        // and skips a null child.
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* child = list->child(i);
            for (int j = 0; child != nullptr && j < child->childCount(); ++j) {
                lines.append(child->child(j)->text(QAccessible::Name));
            }
        }
        // The joined lines are printed on failure so the actual accessible texts show.
        EXPECT_TRUE(lines.contains(ui->CBList->itemText(0))) << lines.join(u'|').toStdString();
        ChooseLine(d, 0);
        EXPECT_EQ(AccessibleText(ui->CBList, QAccessible::Value), ui->CBList->itemText(0));
    });
}

// --- Languages ------------------------------------------------------------------------------

class English : public ::testing::Test {
protected:
    // SetUp sets the program file path; TearDown releases the module and clears the path so later
    // tests start with neither.
    void SetUp() override { SetProgramFilePath(QStringLiteral(PONDREL_PROGRAM_FILE)); }
    void TearDown() override {
        ReleaseResourceModule();
        SetProgramFilePath(QString());
    }
};

void ExpectEnglish(const TZQSelectDlg& dialog) {
    const auto* ui = dialog.ui.get();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Target"));
    EXPECT_EQ(ui->OKBtn->text(), QStringLiteral("OK"));
    EXPECT_EQ(ui->CancelBtn->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(ui->ReScanBtn->text(), QStringLiteral("Rescan"));
    EXPECT_EQ(ui->Label1->text(), QStringLiteral("Address"));
    EXPECT_EQ(ui->Label2->text(), QStringLiteral("Found"));
    // "Zone" is the same in both languages, so this row checks only that re-applying left it
    // alone.
    EXPECT_EQ(ui->LZone->text(), QStringLiteral("Zone"));
    EXPECT_EQ(ui->LNoIP->text(), QStringLiteral("Please enter an IP address"));
    EXPECT_EQ(ui->LNoTarget->text(), QStringLiteral("No instrument at that address"));
}

TEST_F(English, DialogMadeAfterTheModuleIsEnglish) {
    ASSERT_TRUE(LoadNewResourceModule());
    DialogRig rig;
    rig.Make();
    ExpectEnglish(rig.Dialog());
    // Clicking OK with no address raises exactly one box; its caption and text are English too, so
    // texts made at run time follow the module as well as the form.
    const DialogRig::Run run = rig.RunModal(QString(), [](TZQSelectDlg& d) { Click(d.ui->OKBtn); });
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(run.boxes[0].text, QStringLiteral("Please enter an IP address"));
}

// Re-applying the texts touches nothing but the texts: the field, the bound address, the list
// and the choice stay.
TEST_F(English, LoadingTheModuleReappliesTheTextsOfAnExistingDialog) {
    DialogRig rig;
    for (const char* address : {"127.0.0.1", "10.1.2.3", "172.20.5.6"}) {
        rig.services.AddAddress(address);
    }
    rig.AddInstrument("192.168.0.21", FamilyHardware(0x00, 0xA3), "ZQ85,1.05");
    rig.Make();
    rig.RunModal(QStringLiteral("10.1.2.3"), [](TZQSelectDlg& d) {
        ChooseLine(d, 0);
        d.accept();
    });
    TZQSelectDlg& dialog = rig.Dialog();
    const QString chosen = dialog.SelectedLine;
    ASSERT_FALSE(chosen.isEmpty());
    ASSERT_TRUE(LoadNewResourceModule());
    // Loading the module posts language-change events; delivering them here reapplies the texts
    // without running an event loop.
    QCoreApplication::sendPostedEvents();

    ExpectEnglish(dialog);
    EXPECT_EQ(dialog.ui->LBoundIP->text(), QStringLiteral("BoundIP = 172.20.5.6"));
    EXPECT_EQ(dialog.ui->IPadrs->text(), QStringLiteral("192.168.0.21"));
    EXPECT_EQ(dialog.SelectedLine, chosen);
    EXPECT_EQ(dialog.ui->CBList->currentIndex(), 0);
    EXPECT_EQ(rig.Lines().size(), 1);

    // Releasing the module and delivering the events again restores the Japanese title, so the
    // change works both ways.
    ReleaseResourceModule();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("接続先の選択"));
}

// Every text of the form has an English text without Japanese writing in it.
TEST(Translation, EveryTextOfTheFormHasAnEnglishText) {
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(PONDREL_ENGLISH_QM)));
    QFile file(QStringLiteral(PONDREL_SOURCE_DIR "/resources/zq_select_dlg.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // The class spans CJK symbols and kana, common CJK ideographs and full-width forms; any of
    // them in a translation means a Japanese text slipped through.
    const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    int texts = 0;
    while (!xml.atEnd()) {
        // Only string elements hold texts; those marked notr="true" are not meant for translation
        // and are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QStringLiteral("string") ||
            xml.attributes().value(QStringLiteral("notr")) == QStringLiteral("true")) {
            continue;
        }
        const QString text = xml.readElementText();
        // translate returns an empty string when the context and source text have no entry, which
        // the next check catches.
        const QString translated = english.translate("TZQSelectDlg", text.toUtf8().constData());
        EXPECT_FALSE(translated.isEmpty()) << text.toStdString();
        EXPECT_FALSE(japanese.match(translated).hasMatch()) << translated.toStdString();
        ++texts;
    }
    EXPECT_FALSE(xml.hasError());
    // More than five texts shows the reader really found the form's strings, not an empty or
    // different file.
    EXPECT_GT(texts, 5);
}

} // namespace
} // namespace pondrel::testing
