#pragma once

// The look that the main window gives each state of the link (the client's Active flag, the two
// buttons, the status, the timers), and the black picture that a disconnect leaves: what the
// connection tests on loopback and the link's network tests both check.

#include "app/main_form.h"
#include "ui_main_form.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include <QString>

namespace pondrel::testing {

inline const QString NotConnectedText = QStringLiteral("未接続");
inline const QString ConnectFailed = QStringLiteral("接続できませんでした");

struct StateLook {
    const char* name;
    bool active;
    const char* caption;
    bool connectEnabled;
    bool captureEnabled;
};

inline const StateLook NotConnected{"not connected", false, "接続", true, false};
inline const StateLook Connecting{"connecting", false, "接続", false, false};
inline const StateLook Connected{"connected", true, "切断", true, true};
inline const StateLook ErrorOnAnOpenLink{"error on an open link", true, "接続", true, false};

// The state's look with that status text. A state in which the timers may run (connected) leaves
// them out; the others have both stopped.
inline void ExpectLook(TMainForm& form, const StateLook& look, const QString& status) {
    SCOPED_TRACE(look.name);
    EXPECT_EQ(form.ClientSocket.Active(), look.active);
    EXPECT_EQ(form.ui->ConnectBtn->text(), QString::fromUtf8(look.caption));
    EXPECT_EQ(form.ui->ConnectBtn->isEnabled(), look.connectEnabled);
    EXPECT_EQ(form.ui->ScreenShotBtn->isEnabled(), look.captureEnabled);
    EXPECT_EQ(form.ui->StatusBar->PanelText(0), status);
    if (&look != &Connected) {
        EXPECT_FALSE(form.TimeoutTimer.Enabled());
        EXPECT_FALSE(form.ResTimer.Enabled());
    }
}

// After a disconnect: the whole 480 x 240 back buffer and the picture black, whatever size the
// instrument's screen had, and nothing of the link left queued or buffered.
inline void ExpectBlack(TMainForm& form) {
    const Surface& back = form.Drawing->ScreenBmp;
    ASSERT_EQ(back.Width(), 480);
    ASSERT_EQ(back.Height(), 240);
    int lit = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 480; ++x) {
            lit += back.Pixel(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, 0) << "pixels of the back buffer that are not black";
    EXPECT_EQ(form.ui->Img->PictureWidth(), 480);
    EXPECT_EQ(form.ui->Img->PictureHeight(), 240);
    const std::vector<std::uint32_t>& shown = form.ui->Img->Pixels();
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](std::uint32_t c) { return c == 0; }))
        << "the picture";
    EXPECT_EQ(form.PacketList.QueuedCount(), 0u);
    EXPECT_EQ(form.PacketList.BufferedLength(), 0);
}

} // namespace pondrel::testing
